#include "cli/cli.h"

#include <unistd.h>

#include <map>
#include <string>

#include "cli/keys.h"
#include "cli/options.h"
#include "cli/runs.h"
#include "files/interrupted_saves.h"
#include "signals/signals.h"

namespace belz::cli {
namespace {

constexpr int kUsageError = 2;

int usage_error(const Io& io, const std::string& why) {
  Reporter(io).error(why + " (see belzanthor --help)");
  return kUsageError;
}

// The combined key from the options, or asked on the terminal. nullopt
// with the reason in *error.
std::optional<unsigned char> key_of(const Options& o, const Io& io, std::string* error) {
  if (o.combined_key) return static_cast<unsigned char>(*o.combined_key);
  if (!o.keys.empty()) return combined_key_of(o.keys, error);
  if (o.key_file) {
    auto keys = read_key_file(*o.key_file, error);
    if (!keys) return std::nullopt;
    auto key = combined_key_of(*keys, error);
    if (!key) *error = *o.key_file + ": " + *error;
    return key;
  }
  std::string why;
  std::unique_ptr<console::Prompt> prompt = io.open_prompt ? io.open_prompt(&why) : nullptr;
  if (!prompt) {
    *error = "no key given and no terminal to ask for one (use -k or --key-file)";
    return std::nullopt;
  }
  auto key = ask_keys(*prompt);
  if (!key) *error = "no key given";
  return key;
}

Source source_of(const std::string& path) {
  return {path, path == "-" ? std::string("standard input") : path};
}

// Where the output of one input goes.
Target target_of(const Options& o, const std::string& input) {
  if (o.output_dir) {
    std::string dir = *o.output_dir;
    if (!dir.ends_with('/')) dir += '/';
    const std::size_t slash = input.rfind('/');
    return {dir + (slash == std::string::npos ? input : input.substr(slash + 1))};
  }
  return {o.output.value_or("-")};
}

// The outputs of a run so far, each with the input it came from.
using OutputNames = std::map<std::string, std::string>;

// Two inputs of one base name under -O would write one output, the second
// over the first: the second is refused by its name, before anything is
// read or written for it. True, and the output noted, when it is fresh.
bool takes_a_fresh_output(const std::string& input, const Target& target, const Io& io,
                          OutputNames& outputs) {
  if (target.is_standard()) return true;
  const auto [earlier, fresh] = outputs.try_emplace(target.path, input);
  if (!fresh) {
    Reporter(io).error(input + ": skipped: " + target.path + " is already the output of " +
                       earlier->second);
  }
  return fresh;
}

int run_cipher(const Options& o, const Io& io) {
  std::string why;
  auto key = key_of(o, io, &why);
  if (!key) {
    // A run ended by a signal says nothing: the signal tells.
    if (signals::ending_signal() == 0) Reporter(io).error(why);
    return kUsageError;
  }
  RunSettings settings{*key, o.lf, o.utf8, o.quiet};
  std::vector<std::string> inputs = o.files;
  if (inputs.empty()) inputs.emplace_back("-");
  bool all_good = true;
  OutputNames outputs;
  for (const std::string& input : inputs) {
    const Target target = target_of(o, input);
    const bool good =
        takes_a_fresh_output(input, target, io, outputs) &&
        (o.command == Command::encrypt ? encrypt_file(source_of(input), target, settings, io)
                                       : decrypt_file(source_of(input), target, settings, io));
    all_good = all_good && good;
    if (signals::ending_signal() != 0) break;
  }
  return all_good ? 0 : 1;
}

int run_checks(const Options& o, const Io& io) {
  bool all_good = true;
  for (const std::string& file : o.files) {
    all_good = check_file(source_of(file), o.quiet, io) && all_good;
    if (signals::ending_signal() != 0) break;
  }
  return all_good ? 0 : 1;
}

}  // namespace

int run_command_line(const std::vector<std::string>& words, const Io& io) {
  // Told once, whatever the command, as an editor tells of a swap file.
  for (const files::InterruptedSave& save : files::take_interrupted_saves()) {
    Reporter(io).error(files::describe(save));
  }
  std::string why;
  std::optional<Options> options = parse_options(words, &why);
  if (!options) return usage_error(io, why);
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
      return recover_file(source_of(options->files.front()), *options, io) ? 0 : 1;
  }
  return kUsageError;
}

}  // namespace belz::cli
