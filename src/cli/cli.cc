#include "cli/cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "cli/keys.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/recover_doubt.h"
#include "cli/runs.h"
#include "cli/upgrade.h"
#include "files/interrupted_saves.h"
#include "files/reader.h"
#include "files/tree.h"
#include "signals/signals.h"

namespace belz::cli {
namespace {

constexpr int kUsageError = 2;

int usage_error(const Io& io, const std::string& why) {
  Reporter(io).error(why + " (see belzanthor --help)");
  return kUsageError;
}

// The keys asked on the terminal; for encryption twice, as ccrypt, age and
// openssl ask on a terminal, so that a typo does not lock a file away.
// nullopt with the reason in *error when the input ended (Ctrl-D) or the
// two differ.
std::optional<unsigned char> asked_key(const Options& o, terminal::Prompt& prompt,
                                       std::string* error) {
  const std::optional<unsigned char> key = ask_keys(prompt);
  if (!key) {
    *error = "no key given";
    return std::nullopt;
  }
  if (o.command != Command::encrypt) return key;
  prompt.write("The keys again, to be sure:\n");
  const std::optional<unsigned char> again = ask_keys(prompt);
  if (!again) {
    *error = "no key given";
    return std::nullopt;
  }
  if (*again == *key) return key;
  *error = "the keys given the second time differ from the first: nothing encrypted";
  return std::nullopt;
}

// The combined key from the options, or asked on the terminal. nullopt
// with the reason in *error and the exit status in *status: 2 for keys
// given wrong or none to be had, 1 when the dialogue on the terminal did not
// give them.
std::optional<unsigned char> key_of(const Options& o, const Io& io, std::string* error,
                                    int* status) {
  *status = kUsageError;
  if (o.combined_key) return static_cast<unsigned char>(*o.combined_key);
  if (!o.keys.empty()) return combined_key_of(o.keys, error);
  if (o.key_file) {
    auto keys = read_key_file(*o.key_file, error, io.in);
    if (!keys) return std::nullopt;
    auto key = combined_key_of(*keys, error);
    if (!key)
      *error = (*o.key_file == "-" ? "standard input" : shown_name(*o.key_file)) + ": " + *error;
    return key;
  }
  std::string why;
  std::unique_ptr<terminal::Prompt> prompt = io.open_prompt ? io.open_prompt(&why) : nullptr;
  if (!prompt) {
    *error = "no key given and no terminal to ask for one (use -k or --key-file)";
    return std::nullopt;
  }
  *status = 1;
  return asked_key(o, *prompt, error);
}

Source source_of(const std::string& path) {
  return {path, path == "-" ? std::string("standard input") : shown_name(path)};
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name of an output under -O, as gzip names its outputs: encryption
// adds the suffix, decryption (and recover's) takes it off. nullopt, with the reason in
// *why, for an input whose name cannot give one.
std::optional<std::string> name_in_folder(const Options& o, const std::string& input,
                                          std::string* why) {
  const std::string base = base_name(input);
  const bool suffixed = base.size() > o.suffix.size() && base.ends_with(o.suffix);
  if (o.command == Command::encrypt && !suffixed) return base + o.suffix;
  const bool decrypts = o.command == Command::decrypt || o.command == Command::recover;
  if (decrypts && suffixed) {
    return base.substr(0, base.size() - o.suffix.size());
  }
  *why = shown_name(input) + ": skipped: " +
         (suffixed ? "already ends in " + shown_name(o.suffix)
                   : "does not end in " + shown_name(o.suffix) + " (-S names the suffix)");
  return std::nullopt;
}

// Where the output of one input goes. nullopt, with the reason in *why,
// when it has nowhere to go.
std::optional<Target> target_of(const Options& o, const std::string& input, std::string* why) {
  if (!o.output_dir) return Target{o.output.value_or("-")};
  auto name = name_in_folder(o, input, why);
  if (!name) return std::nullopt;
  std::string dir = *o.output_dir;
  if (!dir.ends_with('/')) dir += '/';
  return Target{dir + *name};
}

// An output that would replace a file which is there already is refused
// unless -f, as gzip refuses it; one written straight to where it points
// (a device, a descriptor) replaces nothing. True when it may be written.
bool may_replace(const Options& o, const Target& target, const Io& io, SaveBatch* batch = nullptr) {
  if (o.force || target.is_standard() || !replaces_a_file(target.path)) return true;
  if (batch != nullptr) batch->commit();  // its messages come first
  Reporter(io).error(not_overwritten(target.path));
  return false;
}

// The outputs of a run so far, each with the input it came from.
using OutputNames = std::map<std::string, std::string>;

// Two inputs of one base name under -O would write one output, the second
// over the first: the second is refused by its name, before anything is
// read or written for it. True, and the output noted, when it is fresh.
bool takes_a_fresh_output(const std::string& input, const Target& target, const Io& io,
                          OutputNames& outputs, SaveBatch* batch = nullptr) {
  if (target.is_standard()) return true;
  const auto [earlier, fresh] = outputs.try_emplace(target.path, input);
  if (!fresh) {
    if (batch != nullptr) batch->commit();  // its messages come first
    Reporter(io).error(shown_name(input) + ": skipped: " + shown_name(target.path) +
                       " is already the output of " + shown_name(earlier->second));
  }
  return fresh;
}

// Many files decrypted into a folder under one key: a file that recover is
// sure holds another key is told of in one line, as upgrade tells of it,
// and decrypted all the same.
void warn_of_another_key(const std::string& input, const RunSettings& settings, const Io& io) {
  const Doubt doubt = doubt_of(ranking_of_file(input), settings.key);
  if (!doubt.sure_of_another) return;
  if (settings.batch != nullptr) settings.batch->commit();  // its messages come first
  Reporter(io).error(shown_name(input) + ": warning: " + doubt.why);
}

// Encrypts or decrypts one input of the run; false when it failed or was
// refused, which has been reported.
bool run_one(const Options& o, const RunSettings& settings, const std::string& input, const Io& io,
             OutputNames& outputs) {
  std::string why;
  const std::optional<Target> target = target_of(o, input, &why);
  if (!target) {
    if (settings.batch != nullptr) settings.batch->commit();  // its messages come first
    Reporter(io).error(why);
    return false;
  }
  if (!takes_a_fresh_output(input, *target, io, outputs, settings.batch) ||
      !may_replace(o, *target, io, settings.batch)) {
    return false;
  }
  if (o.command == Command::encrypt) return encrypt_file(source_of(input), *target, settings, io);
  if (o.output_dir) warn_of_another_key(input, settings, io);
  return decrypt_file(source_of(input), *target, settings, io);
}

int run_cipher(const Options& o, const Io& io) {
  std::string why;
  int status = kUsageError;
  auto key = key_of(o, io, &why, &status);
  if (!key) {
    // A run ended by a signal says nothing: the signal tells.
    if (signals::ending_signal() == 0) Reporter(io).error(why);
    return status;
  }
  std::vector<std::string> inputs = o.files;
  if (inputs.empty()) inputs.emplace_back("-");
  // Many files into a folder are saved in batches.
  SaveBatch batch(io);
  const bool batched = o.output_dir && inputs.size() > 1;
  RunSettings settings{*key, o.lf, o.utf8, o.quiet, batched ? &batch : nullptr, o.dos_text};
  settings.force = o.force;
  bool all_good = true;
  OutputNames outputs;
  for (const std::string& input : inputs) {
    all_good = run_one(o, settings, input, io, outputs) && all_good;
    if (signals::ending_signal() != 0) break;
  }
  return batch.finish() && all_good ? 0 : 1;
}

// A recipients file is small; a larger one is not one.
constexpr std::size_t kMaxRecipientsFile = 1 << 20;

std::optional<std::string> read_small_file(const std::string& path, std::string* error) {
  files::Status why = files::Status::ok();
  auto reader = files::TextReader::open(path, &why);
  if (!reader) {
    *error = describe(why);
    return std::nullopt;
  }
  std::string contents(kMaxRecipientsFile + 1, '\0');
  contents.resize(reader->read(std::span<char>(contents)));
  if (reader->failed()) {
    *error = describe(reader->error());
    return std::nullopt;
  }
  if (contents.size() > kMaxRecipientsFile) {
    *error = shown_name(path) + ": too large for a recipients file";
    return std::nullopt;
  }
  return contents;
}

// The X25519 recipients of -r and -R, in order. False with the reason.
bool recipients_of(const Options& o, std::vector<age::X25519Recipient>& keys, std::string* error) {
  for (const std::string& text : o.recipients) {
    std::string why;
    auto key = age::parse_recipient(text, &why);
    if (!key) {
      *error = "-r " + shown_name(text) + ": " + why;
      return false;
    }
    keys.push_back(*key);
  }
  for (const std::string& path : o.recipients_files) {
    auto contents = read_small_file(path, error);
    if (!contents) return false;
    std::string why;
    auto listed = age::parse_recipients_file(*contents, &why);
    if (!listed) {
      *error = shown_name(path) + ": " + why;
      return false;
    }
    keys.insert(keys.end(), listed->begin(), listed->end());
  }
  return true;
}

// The passphrase of -p, asked on the terminal. nullopt with the reason in
// *error and the exit status in *status: 2 with no terminal to ask on, 1
// when the dialogue did not give one (Ctrl-D, two that differ), as the
// keys' dialogue ends.
std::optional<std::string> passphrase_of(const Io& io, std::string* error, int* status) {
  std::string why;
  std::unique_ptr<terminal::Prompt> prompt = io.open_prompt ? io.open_prompt(&why) : nullptr;
  if (!prompt) {
    *status = kUsageError;
    *error = "-p asks the passphrase on the terminal, and there is none";
    return std::nullopt;
  }
  *status = 1;
  return ask_passphrase(*prompt, error);
}

// Where upgrade writes the age file of one input.
Target upgrade_target_of(const Options& o, const std::string& input) {
  if (o.output) return {*o.output};
  if (!o.output_dir) return {input + o.suffix};
  std::string dir = *o.output_dir;
  if (!dir.ends_with('/')) dir += '/';
  const std::size_t slash = input.rfind('/');
  return {dir + (slash == std::string::npos ? input : input.substr(slash + 1)) + o.suffix};
}

// Wipes the passphrase on every way out of the run.
struct HeldPassphrase {
  std::string text;
  ~HeldPassphrase() { age::wipe(text); }
};

int run_upgrade(const Options& o, const Io& io) {
  std::string why;
  int status = kUsageError;
  auto fail = [&] {
    if (signals::ending_signal() == 0) Reporter(io).error(why);
    return status;
  };
  UpgradeSettings settings;
  if (!recipients_of(o, settings.to.keys, &why)) return fail();
  auto key = key_of(o, io, &why, &status);
  if (!key) return fail();
  HeldPassphrase held;
  if (o.passphrase) {
    auto typed = passphrase_of(io, &why, &status);
    if (!typed) return fail();
    held.text = std::move(*typed);
    settings.to.passphrase = held.text;
    settings.to.work_factor = o.work_factor.value_or(age::kDefaultWorkFactor);
  }
  settings.text = RunSettings{*key, o.lf, o.utf8, o.quiet};
  settings.armored = o.armor;
  settings.force = o.force;
  settings.remove_old = o.remove_old;
  bool all_good = true;
  OutputNames outputs;
  for (const std::string& input : o.files) {
    const Target target = upgrade_target_of(o, input);
    all_good = takes_a_fresh_output(input, target, io, outputs) &&
               upgrade_file(source_of(input), target, settings, io) && all_good;
    if (signals::ending_signal() != 0) break;
  }
  return all_good ? 0 : 1;
}

// The files a run goes through: those named, and with -r every regular
// file under each named folder. A folder that cannot be read is reported,
// and clears *all_read.
std::vector<std::string> inputs_of(const Options& o, const Io& io, bool* all_read) {
  if (!o.recursive) return o.files;
  std::vector<std::string> inputs;
  for (const std::string& named : o.files) {
    if (named == "-") {
      inputs.push_back(named);
      continue;
    }
    files::walk_regular_files(
        named, [&](const std::string& path) { inputs.push_back(path); },
        [&](const files::Status& fault) {
          Reporter(io).error(describe(fault));
          *all_read = false;
        },
        [] { return signals::ending_signal() != 0; });
  }
  return inputs;
}

// Whether -r found the file inside a folder, where one that is not
// encrypted is passed over in silence; one named (or standard input) is
// reported as without -r.
bool found_in_a_folder(const Options& o, const std::string& file) {
  return o.recursive && std::find(o.files.begin(), o.files.end(), file) == o.files.end();
}

// Without -r, 0 when every file is encrypted. With -r the status answers
// as grep -rl's does whether anything is encrypted: 0 when a file was
// listed, 1 when none was, 2 when something could not be read, unless -q
// found one. A list that could not be written is 1, as for every command.
int run_checks(const Options& o, const Io& io) {
  bool all_read = true;
  bool all_encrypted = true;
  bool any_encrypted = false;
  for (const std::string& file : inputs_of(o, io, &all_read)) {
    const Checked checked = check_file(source_of(file), o.quiet, found_in_a_folder(o, file), io);
    if (checked == Checked::output_lost) return 1;
    any_encrypted = any_encrypted || checked == Checked::encrypted;
    all_encrypted = all_encrypted && checked == Checked::encrypted;
    all_read = all_read && checked != Checked::failed;
    if (signals::ending_signal() != 0) break;
  }
  if (!o.recursive) return all_read && all_encrypted ? 0 : 1;
  if (any_encrypted && (o.quiet || all_read)) return 0;
  return all_read ? 1 : 2;
}

// One file of several: its line, and under -O its text when the key is
// clearly ahead. False when it failed or, under -O, was left unsure.
bool recover_one_of_many(const std::string& input, const Options& o, const Io& io,
                         OutputNames& outputs, std::vector<std::string>& unsure) {
  const Source source = source_of(input);
  const FoundKey found = find_key(source, found_in_a_folder(o, input), io);
  if (found.outcome != FoundKey::Outcome::found) return found.outcome == FoundKey::Outcome::plain;
  if (!print(io, found_key_line(source.name, found))) return false;
  if (!o.output_dir) return true;
  if (!found.clear) {
    unsure.push_back(source.name);
    return false;
  }
  std::string why;
  const std::optional<Target> target = target_of(o, input, &why);
  if (!target) {
    Reporter(io).error(why);
    return false;
  }
  RunSettings settings{found.best.key, o.lf, o.utf8, o.quiet};
  settings.force = o.force;
  return takes_a_fresh_output(input, *target, io, outputs) && may_replace(o, *target, io) &&
         decrypt_file(source, *target, settings, io);
}

// recover over several files, a tree or into -O DIR: a line each, the text
// of the sure ones under -O, and the unsure ones named at the end.
int run_recoveries(const Options& o, const Io& io) {
  if (o.files.size() == 1 && !o.recursive && !o.output_dir) {
    return recover_file(source_of(o.files.front()), o, io) ? 0 : 1;
  }
  bool all_good = true;
  OutputNames outputs;
  std::vector<std::string> unsure;
  for (const std::string& input : inputs_of(o, io, &all_good)) {
    all_good = recover_one_of_many(input, o, io, outputs, unsure) && all_good;
    if (signals::ending_signal() != 0) break;
  }
  if (!unsure.empty()) {
    std::string names;
    for (const std::string& name : unsure) names += (names.empty() ? "" : ", ") + name;
    Reporter(io).error("no key clearly ahead, nothing written for: " + names +
                       " (see each with recover FILE, then --pick N -o PATH)");
  }
  return all_good ? 0 : 1;
}

// A folder of -O that is missing or is no folder is told once, before any
// key is asked or any input read, as cp tells of a missing target folder,
// rather than once for every input. True when it was told.
bool output_folder_missing(const Options& o, const Io& io) {
  if (!o.output_dir) return false;
  struct stat folder {};
  int fault = 0;
  if (::stat(o.output_dir->c_str(), &folder) != 0) {
    fault = errno;
  } else if (!S_ISDIR(folder.st_mode)) {
    fault = ENOTDIR;
  }
  if (fault == 0) return false;
  Reporter(io).error(shown_name(*o.output_dir) +
                     ": cannot write into it (-O): " + std::strerror(fault));
  return true;
}

// Told whatever the command, as an editor tells of a swap file; a torn
// target's record is kept until the report reaches a terminal, so that a
// run whose standard error goes to a file or nowhere leaves it for a run
// that a person sees.
void tell_of_interrupted_saves(const Io& io) {
  const auto shown = [](const std::string& name) { return shown_name(name); };
  const files::StartReport report = files::look_for_interrupted_saves(shown);
  for (const std::string& note : report.notes) Reporter(io).error(note);
  for (const files::InterruptedSave& save : report.saves) {
    Reporter(io).error(files::describe(save, shown));
    if (io.err_is_terminal) files::told_to_user(save);
  }
}

}  // namespace

int run_command_line(const std::vector<std::string>& words, const Io& io) {
  tell_of_interrupted_saves(io);
  std::string why;
  std::optional<Options> options = parse_options(words, &why);
  if (!options) return usage_error(io, why);
  if (output_folder_missing(*options, io)) return 1;
  switch (options->command) {
    case Command::help:
      return print(io, usage_text()) ? 0 : 1;
    case Command::version:
      return print(io, "belzanthor 2.0\n") ? 0 : 1;
    case Command::encrypt:
    case Command::decrypt:
      return run_cipher(*options, io);
    case Command::check:
      return run_checks(*options, io);
    case Command::recover:
      if (options->output && !may_replace(*options, Target{*options->output}, io)) return 1;
      return run_recoveries(*options, io);
    case Command::upgrade:
      return run_upgrade(*options, io);
  }
  return kUsageError;
}

}  // namespace belz::cli
