#include "cli/options.h"

#include <charconv>
#include <functional>
#include <map>

namespace belz::cli {
namespace {

// Which options each command takes.
enum Takes : unsigned {
  kKeys = 1,
  kOutput = 2,
  kOutputDir = 4,
  kLf = 8,
  kUtf8 = 16,
  kQuiet = 32,
  kBest = 64,
  kReaders = 128,  // upgrade's -r, -R, -p, --work-factor and -a
  kForce = 256,
  kUpgrade = 512,  // -S, --remove-old
};

unsigned taken_by(Command command) {
  switch (command) {
    case Command::encrypt:
      return kKeys | kOutput | kOutputDir | kUtf8 | kQuiet;
    case Command::decrypt:
      return kKeys | kOutput | kOutputDir | kLf | kUtf8 | kQuiet;
    case Command::check:
      return kQuiet;
    case Command::recover:
      return kOutput | kBest | kQuiet;
    case Command::upgrade:
      return kKeys | kOutput | kOutputDir | kLf | kUtf8 | kQuiet | kReaders | kForce | kUpgrade;
    default:
      return 0;
  }
}

std::optional<Command> command_named(const std::string& word) {
  static const std::map<std::string, Command> kCommands = {
      {"encrypt", Command::encrypt}, {"decrypt", Command::decrypt},  {"check", Command::check},
      {"recover", Command::recover}, {"upgrade", Command::upgrade},  {"--help", Command::help},
      {"-h", Command::help},         {"--version", Command::version}};
  auto found = kCommands.find(word);
  if (found == kCommands.end()) return std::nullopt;
  return found->second;
}

std::optional<int> number_in(const std::string& text, int base, int low, int high) {
  int value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    first += 2;
  }
  auto [end, fault] = std::from_chars(first, last, value, base);
  if (fault != std::errc() || end != last || first == last || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

struct OptionRule {
  unsigned takes;
  bool has_argument;
  // Stores the argument; false when it is not a good one.
  std::function<bool(Options&, const std::string&)> store;
};

const std::map<std::string, OptionRule>& option_rules() {
  static const std::map<std::string, OptionRule> kRules = [] {
    std::map<std::string, OptionRule> rules;
    auto key = OptionRule{kKeys, true, [](Options& o, const std::string& a) {
                            o.keys.push_back(a);
                            return true;
                          }};
    auto output = OptionRule{kOutput, true, [](Options& o, const std::string& a) {
                               o.output = a;
                               return !a.empty();
                             }};
    auto dir = OptionRule{kOutputDir, true, [](Options& o, const std::string& a) {
                            o.output_dir = a;
                            return !a.empty();
                          }};
    auto quiet = OptionRule{kQuiet, false, [](Options& o, const std::string&) {
                              o.quiet = true;
                              return true;
                            }};
    auto recipient = OptionRule{kReaders, true, [](Options& o, const std::string& a) {
                                  o.recipients.push_back(a);
                                  return !a.empty();
                                }};
    auto recipients_file = OptionRule{kReaders, true, [](Options& o, const std::string& a) {
                                        o.recipients_files.push_back(a);
                                        return !a.empty();
                                      }};
    auto passphrase = OptionRule{
        kReaders, false, [](Options& o, const std::string&) { return o.passphrase = true; }};
    auto armor =
        OptionRule{kReaders, false, [](Options& o, const std::string&) { return o.armor = true; }};
    auto suffix = OptionRule{kUpgrade, true, [](Options& o, const std::string& a) {
                               o.suffix = a;
                               return !a.empty() && a.find('/') == std::string::npos;
                             }};
    auto force =
        OptionRule{kForce, false, [](Options& o, const std::string&) { return o.force = true; }};
    rules = {
        {"-k", key},
        {"--key", key},
        {"--key-file",
         {kKeys, true,
          [](Options& o, const std::string& a) {
            o.key_file = a;
            return !a.empty();
          }}},
        {"--combined-key",
         {kKeys, true,
          [](Options& o, const std::string& a) {
            o.combined_key = number_in(a, 16, 0, 255);
            return o.combined_key.has_value();
          }}},
        {"-o", output},
        {"--output", output},
        {"-O", dir},
        {"--output-dir", dir},
        {"--lf", {kLf, false, [](Options& o, const std::string&) { return o.lf = true; }}},
        {"--utf8", {kUtf8, false, [](Options& o, const std::string&) { return o.utf8 = true; }}},
        {"-q", quiet},
        {"--quiet", quiet},
        {"-r", recipient},
        {"--recipient", recipient},
        {"-R", recipients_file},
        {"--recipients-file", recipients_file},
        {"-p", passphrase},
        {"--passphrase", passphrase},
        {"--work-factor",
         {kReaders, true,
          [](Options& o, const std::string& a) {
            o.work_factor = number_in(a, 10, 1, 22);
            return o.work_factor.has_value();
          }}},
        {"-a", armor},
        {"--armor", armor},
        {"-S", suffix},
        {"--suffix", suffix},
        {"-f", force},
        {"--force", force},
        {"--remove-old",
         {kUpgrade, false, [](Options& o, const std::string&) { return o.remove_old = true; }}},
        {"-n",
         {kBest, true,
          [](Options& o, const std::string& a) {
            auto n = number_in(a, 10, 1, 256);
            o.best = n.value_or(0);
            return n.has_value();
          }}},
    };
    return rules;
  }();
  return kRules;
}

const char* command_word(Command command) {
  switch (command) {
    case Command::encrypt:
      return "encrypt";
    case Command::decrypt:
      return "decrypt";
    case Command::check:
      return "check";
    case Command::upgrade:
      return "upgrade";
    default:
      return "recover";
  }
}

// upgrade's files and readers: named files (an age file beside each, or
// in -O DIR, or one at -o), and one way to the readers.
bool upgrade_fits(const Options& o, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
  if (o.files.empty()) return fail("upgrade: no file given");
  for (const std::string& file : o.files) {
    if (file == "-") return fail("upgrade reads named files, not standard input");
  }
  if (o.output && o.output_dir) return fail("-o and -O cannot go together");
  if (o.output && o.files.size() > 1) return fail("-o takes one file; several need -O DIR or none");
  const bool keys = !o.recipients.empty() || !o.recipients_files.empty();
  if (o.passphrase && keys) return fail("-p cannot go with -r or -R");
  if (!o.passphrase && !keys) return fail("upgrade needs -r RECIPIENT, -R FILE or -p");
  if (o.work_factor && !o.passphrase) return fail("--work-factor goes with -p");
  int kinds = (o.keys.empty() ? 0 : 1) + (o.key_file ? 1 : 0) + (o.combined_key ? 1 : 0);
  if (kinds > 1) return fail("give the keys one way: -k, --key-file or --combined-key");
  return true;
}

// The files the command was given, and the outputs they go to, make sense.
bool files_fit(const Options& o, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
  if (o.command == Command::upgrade) return upgrade_fits(o, error);
  const bool many = o.files.size() > 1;
  if ((o.command == Command::check || o.command == Command::recover) && o.files.empty()) {
    return fail(std::string(command_word(o.command)) + ": no file given");
  }
  if (o.command == Command::recover && many) return fail("recover: one file at a time");
  if (o.output && o.output_dir) return fail("-o and -O cannot go together");
  if (many && !o.output_dir && o.command != Command::check) {
    return fail("several files need -O DIR (--output-dir)");
  }
  if (o.output_dir) {
    for (const std::string& file : o.files) {
      if (file == "-") return fail("standard input has no name to write under -O");
    }
    if (o.files.empty()) return fail("standard input has no name to write under -O");
  }
  int kinds = (o.keys.empty() ? 0 : 1) + (o.key_file ? 1 : 0) + (o.combined_key ? 1 : 0);
  if (kinds > 1) return fail("give the keys one way: -k, --key-file or --combined-key");
  return true;
}

// Reads one option at words[i] (moving i past its argument). False with the
// reason in *error.
bool read_option(const std::vector<std::string>& words, std::size_t& i, Options& o,
                 std::string* error) {
  std::string name = words[i];
  std::optional<std::string> argument;
  if (auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
    argument = name.substr(equals + 1);
    name.resize(equals);
  } else if (!name.starts_with("--") && name.size() > 2) {
    argument = name.substr(2);  // -kKEY
    name.resize(2);
  }
  auto rule = option_rules().find(name);
  if (rule == option_rules().end() || (taken_by(o.command) & rule->second.takes) == 0) {
    *error = "unknown option " + words[i] + " for " + command_word(o.command);
    return false;
  }
  if (!rule->second.has_argument) {
    if (argument) *error = "option " + name + " takes no argument";
    return !argument && rule->second.store(o, "");
  }
  if (!argument) {
    if (i + 1 == words.size()) {
      *error = "option " + name + " needs an argument";
      return false;
    }
    argument = words[++i];
  }
  if (!rule->second.store(o, *argument)) {
    *error = "bad argument for " + name + ": " + *argument;
    return false;
  }
  return true;
}

}  // namespace

std::optional<Options> parse_options(const std::vector<std::string>& words, std::string* error) {
  if (words.empty()) {
    *error = "no command given";
    return std::nullopt;
  }
  auto command = command_named(words[0]);
  if (!command) {
    *error = "unknown command " + words[0];
    return std::nullopt;
  }
  Options o;
  o.command = *command;
  if (o.command == Command::help || o.command == Command::version) {
    if (words.size() == 1) return o;
    *error = "unexpected " + words[1];
    return std::nullopt;
  }
  bool options_ended = false;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!options_ended && (word == "--help" || word == "-h")) {
      o.command = Command::help;
      return o;
    }
    if (!options_ended && word == "--") {
      options_ended = true;
    } else if (!options_ended && word.size() > 1 && word[0] == '-') {
      if (!read_option(words, i, o, error)) return std::nullopt;
    } else {
      o.files.push_back(word);
    }
  }
  if (!files_fit(o, error)) return std::nullopt;
  return o;
}

const char* usage_text() {
  return R"(Usage: belzanthor                     the full-screen program
       belzanthor encrypt [OPTIONS] [FILE...]
       belzanthor decrypt [OPTIONS] [FILE...]
       belzanthor check [-q] FILE...
       belzanthor recover [-n N] [-o PATH] [-q] FILE
       belzanthor upgrade [OPTIONS] (-p | -r RECIPIENT... | -R FILE) FILE...

Encrypt text into the pair format, decrypt it back, check that files are
encrypted, find the combined key of a file whose keys are lost, or upgrade
encrypted files to the age format. No FILE, or -, is standard input; one
input writes to standard output unless -o names a file; several inputs need
-O. upgrade writes NAME.age beside each file (or in -O DIR).

  -k, --key KEY          a key (repeat for up to 15; only its first
                         character counts); visible in the process list
      --key-file PATH    the keys, one per line
      --combined-key 0xNN  the one byte all the keys act as
  -o, --output PATH      write the output here (- is standard output)
  -O, --output-dir DIR   write each output under its input's name in DIR
      --lf               decrypt: line feeds alone, not CR LF
      --utf8             text as UTF-8 (code page 437 in the file)
  -n N                   recover: show the best N keys (default 5)
  -r, --recipient KEY    upgrade: an age1... public key (repeat for more)
  -R, --recipients-file PATH  upgrade: the age recipients, one per line
  -p, --passphrase       upgrade: a passphrase, asked twice on the terminal
      --work-factor N    upgrade -p: scrypt's work factor (default 18)
  -a, --armor            upgrade: the age file as ASCII armor
  -S, --suffix SUF       upgrade: the outputs' suffix (default .age)
  -f, --force            upgrade: replace existing output files
      --remove-old       upgrade: remove each old file once its age file
                         is complete
  -q, --quiet            no progress line and no summary
  -h, --help             this text
      --version          the version

Without a key option the keys are asked on the terminal.
Exit status: 0 all good, 1 some file failed, 2 a usage error.
)";
}

}  // namespace belz::cli
