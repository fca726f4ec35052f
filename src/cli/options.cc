#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <functional>

#include "cli/messages.h"

namespace belz::cli {
namespace {

// A new command is a row of kCommands naming the groups of options it
// takes; a new option is a row of option_rows() (a group of its own when no
// command takes it yet), and a field in Options.

// The groups of options; each command takes some of them.
enum Takes : unsigned {
  kKeys = 1,
  kOutput = 2,
  kOutputDir = 4,
  kLf = 8,
  kUtf8 = 16,
  kQuiet = 32,
  kBest = 64,
  kHelp = 128,
  kProgram = 256,  // only before any command
  kReaders = 512,  // upgrade's -r, -R, -p, --work-factor and -a
  kForce = 1024,
  kUpgrade = 2048,    // --remove-old
  kPick = 4096,       // recover --pick
  kRecursive = 8192,  // check and recover -r
  kSuffix = 16384,
  kDosText = 32768,  // encrypt --dos-text
};

// One command: its word, what it takes, and its line of the usage.
struct CommandRow {
  const char* word;
  Command command;
  unsigned takes;
  const char* synopsis;
  const char* suffix = ".enc";  // of the outputs under -O, unless -S
};

// help and version are the options that stand for the whole program; the
// other rows are the commands a first word names.
constexpr CommandRow kCommands[] = {
    {"encrypt", Command::encrypt,
     kKeys | kOutput | kOutputDir | kForce | kSuffix | kUtf8 | kDosText | kQuiet | kHelp,
     "encrypt [OPTIONS] [FILE...]"},
    {"decrypt", Command::decrypt,
     kKeys | kOutput | kOutputDir | kForce | kSuffix | kLf | kUtf8 | kQuiet | kHelp,
     "decrypt [OPTIONS] [FILE...]"},
    {"check", Command::check, kQuiet | kHelp | kRecursive, "check [-q] [-r] [FILE...]"},
    {"recover", Command::recover,
     kOutput | kOutputDir | kForce | kSuffix | kBest | kQuiet | kHelp | kLf | kUtf8 | kPick |
         kRecursive,
     "recover [-n N] [-o PATH [--pick N]] [OPTIONS] [FILE]\n"
     "       belzanthor recover [-r] [-O DIR] [OPTIONS] FILE..."},
    {"upgrade", Command::upgrade,
     kKeys | kOutput | kOutputDir | kLf | kUtf8 | kQuiet | kHelp | kReaders | kForce | kUpgrade |
         kSuffix,
     "upgrade [OPTIONS] (-p | -r RECIPIENT... | -R FILE) FILE...", ".age"},
};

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

// Options without a short form get codes past any character.
enum LongOnly : int {
  kKeyFile = 256,
  kCombinedKey,
  kLfCode,
  kUtf8Code,
  kWorkFactor,
  kRemoveOld,
  kPickCode,
  kDosTextCode
};

// One option: its long name, its code (the short option's character, or
// one of LongOnly), whether it takes an argument, its group, and how it
// stores the argument (false when the argument is not a good one).
struct OptionRow {
  const char* long_name;
  int code;
  bool has_argument;
  unsigned takes;
  std::function<bool(Options&, const std::string&)> store;
};

const std::vector<OptionRow>& option_rows() {
  static const std::vector<OptionRow> kRows = {
      {"key", 'k', true, kKeys,
       [](Options& o, const std::string& a) {
         o.keys.push_back(a);
         return true;
       }},
      {"key-file", kKeyFile, true, kKeys,
       [](Options& o, const std::string& a) {
         o.key_file = a;
         return !a.empty();
       }},
      {"combined-key", kCombinedKey, true, kKeys,
       [](Options& o, const std::string& a) {
         o.combined_key = number_in(a, 16, 0, 255);
         return o.combined_key.has_value();
       }},
      {"output", 'o', true, kOutput,
       [](Options& o, const std::string& a) {
         o.output = a;
         return !a.empty();
       }},
      {"output-dir", 'O', true, kOutputDir,
       [](Options& o, const std::string& a) {
         o.output_dir = a;
         return !a.empty();
       }},
      {"lf", kLfCode, false, kLf, [](Options& o, const std::string&) { return o.lf = true; }},
      {"dos-text", kDosTextCode, false, kDosText,
       [](Options& o, const std::string&) { return o.dos_text = true; }},
      {"utf8", kUtf8Code, false, kUtf8,
       [](Options& o, const std::string&) { return o.utf8 = true; }},
      {"quiet", 'q', false, kQuiet, [](Options& o, const std::string&) { return o.quiet = true; }},
      {nullptr, 'n', true, kBest,
       [](Options& o, const std::string& a) {
         auto n = number_in(a, 10, 1, 256);
         o.best = n.value_or(0);
         return n.has_value();
       }},
      {"pick", kPickCode, true, kPick,
       [](Options& o, const std::string& a) {
         o.pick = number_in(a, 10, 1, 256);
         return o.pick.has_value();
       }},
      {"recursive", 'r', false, kRecursive,
       [](Options& o, const std::string&) { return o.recursive = true; }},
      {"recipient", 'r', true, kReaders,
       [](Options& o, const std::string& a) {
         o.recipients.push_back(a);
         return !a.empty();
       }},
      {"recipients-file", 'R', true, kReaders,
       [](Options& o, const std::string& a) {
         o.recipients_files.push_back(a);
         return !a.empty();
       }},
      {"passphrase", 'p', false, kReaders,
       [](Options& o, const std::string&) { return o.passphrase = true; }},
      {"work-factor", kWorkFactor, true, kReaders,
       [](Options& o, const std::string& a) {
         o.work_factor = number_in(a, 10, 1, 22);
         return o.work_factor.has_value();
       }},
      {"armor", 'a', false, kReaders,
       [](Options& o, const std::string&) { return o.armor = true; }},
      {"suffix", 'S', true, kSuffix,
       [](Options& o, const std::string& a) {
         o.suffix = a;
         o.suffix_given = true;
         return !a.empty() && a.find('/') == std::string::npos;
       }},
      {"force", 'f', false, kForce, [](Options& o, const std::string&) { return o.force = true; }},
      {"remove-old", kRemoveOld, false, kUpgrade,
       [](Options& o, const std::string&) { return o.remove_old = true; }},
      {"help", 'h', false, kHelp,
       [](Options& o, const std::string&) {
         o.command = Command::help;
         return true;
       }},
      {"version", 'V', false, kProgram,
       [](Options& o, const std::string&) {
         o.command = Command::version;
         return true;
       }},
  };
  return kRows;
}

bool is_taken(const OptionRow& row, unsigned takes) { return (row.takes & takes) == row.takes; }

// The row of a code among those the command takes: one letter may mean
// another thing to another command (-r).
const OptionRow* row_of_code(int code, unsigned takes) {
  for (const OptionRow& row : option_rows()) {
    if (row.code == code && is_taken(row, takes)) return &row;
  }
  return nullptr;
}

// The option as a message names it: as it was typed, long or short.
std::string typed_name(const OptionRow& row, const char* word) {
  // An option of no short form has only its long name, whatever word the
  // argument came in.
  if (row.long_name != nullptr && (row.code >= 256 || std::string_view(word).starts_with("--"))) {
    return std::string("--") + row.long_name;
  }
  return std::string("-") + static_cast<char>(row.code);
}

// The long options of a command that a typed --NAME could be short for,
// as "--a, --b".
std::string long_names_starting(const std::string& typed, unsigned takes) {
  std::string names;
  if (!typed.starts_with("--")) return names;
  for (const OptionRow& row : option_rows()) {
    if (row.long_name == nullptr || !is_taken(row, takes)) continue;
    if (!std::string_view(row.long_name).starts_with(std::string_view(typed).substr(2))) continue;
    names += (names.empty() ? "--" : ", --") + std::string(row.long_name);
  }
  return names;
}

// The options of one command in the forms getopt_long reads.
struct GetoptTables {
  std::string short_options = ":";  // a missing argument is told apart
  std::vector<option> long_options;
};

GetoptTables getopt_tables(unsigned takes) {
  GetoptTables tables;
  for (const OptionRow& row : option_rows()) {
    if (!is_taken(row, takes)) continue;
    if (row.code < 256) {
      tables.short_options += static_cast<char>(row.code);
      if (row.has_argument) tables.short_options += ':';
    }
    if (row.long_name != nullptr) {
      tables.long_options.push_back(
          {row.long_name, row.has_argument ? required_argument : no_argument, nullptr, row.code});
    }
  }
  tables.long_options.push_back({nullptr, 0, nullptr, 0});
  return tables;
}

// The words getopt_long reads, in the char* form it wants (it reorders them).
struct Argv {
  explicit Argv(const std::vector<std::string>& words) : texts(words) {
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
  }
  int count() const { return static_cast<int>(texts.size()); }
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

// What went wrong with the option getopt_long returned `code` for. The
// word it came from is the last one read, except inside a bundle of short
// options.
std::string option_fault(int code, const Argv& argv, unsigned takes, const std::string& command) {
  const char* word = argv.pointers[static_cast<std::size_t>(optind - 1)];
  const OptionRow* known = row_of_code(optopt, takes);
  if (code == ':' && known != nullptr) {
    return "option " + typed_name(*known, word) + " needs an argument";
  }
  if (optopt != 0 && known != nullptr && std::string_view(word).starts_with("--")) {
    return "option " + typed_name(*known, word) + " takes no argument";
  }
  std::string typed = optopt != 0 ? std::string("-") + static_cast<char>(optopt) : word;
  if (auto equals = typed.find('='); equals != std::string::npos) typed.resize(equals);
  if (std::string fits = long_names_starting(typed, takes); fits.find(',') != std::string::npos) {
    return "option " + shown_name(typed) + " is ambiguous (" + fits + ")";
  }
  return "unknown option " + shown_name(typed) + " for " + command;
}

// Reads the options of words (the program's name or the command's word
// first) into o, and the rest into o.files. False with the reason in *error.
bool read_options(const std::vector<std::string>& words, unsigned takes, const std::string& command,
                  Options& o, std::string* error) {
  const GetoptTables tables = getopt_tables(takes);
  Argv argv(words);
  optind = 0;  // glibc: start afresh, reading the options again
  opterr = 0;
  for (;;) {
    int long_index = -1;
    const int code = getopt_long(argv.count(), argv.pointers.data(), tables.short_options.c_str(),
                                 tables.long_options.data(), &long_index);
    if (code == -1) break;
    const OptionRow* row = code == '?' || code == ':' ? nullptr : row_of_code(code, takes);
    if (row == nullptr) {
      *error = option_fault(code, argv, takes, command);
      return false;
    }
    const std::string argument = row->has_argument ? optarg : "";
    if (!row->store(o, argument)) {
      *error = "bad argument for " + typed_name(*row, long_index >= 0 ? "--" : "-") + ": " +
               shown_name(argument);
      return false;
    }
    if (o.command == Command::help || o.command == Command::version) return true;
  }
  for (int i = optind; i < argv.count(); ++i)
    o.files.emplace_back(argv.pointers[static_cast<std::size_t>(i)]);
  return true;
}

const CommandRow* command_named(const std::string& word) {
  for (const CommandRow& row : kCommands) {
    if (word == row.word) return &row;
  }
  return nullptr;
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
  const bool data_on_standard_input =
      o.files.empty() || std::find(o.files.begin(), o.files.end(), "-") != o.files.end();
  if (o.key_file == "-" && data_on_standard_input) {
    return fail(
        "--key-file - reads the keys from standard input: the data cannot come from there too");
  }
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
  if (o.pick && !o.output) return fail("--pick N chooses the key -o writes with: give -o too");
  if (o.command == Command::recover && o.output && (many || o.recursive)) {
    return fail("recover -o takes one file; several, or -r, write with -O DIR");
  }
  if (o.output && o.output_dir) return fail("-o and -O cannot go together");
  if (o.suffix_given && !o.output_dir) return fail("-S names the outputs under -O: give -O too");
  if (many && !o.output_dir && o.command != Command::check && o.command != Command::recover) {
    return fail("several files need -O DIR (--output-dir)");
  }
  if (o.output_dir) {
    for (const std::string& file : o.files) {
      if (file == "-") return fail("standard input has no name to write under -O");
    }
    if (o.files.empty()) return fail("standard input has no name to write under -O");
  }
  const bool data_on_standard_input =
      o.files.empty() || std::find(o.files.begin(), o.files.end(), "-") != o.files.end();
  if (o.key_file == "-" && data_on_standard_input) {
    return fail(
        "--key-file - reads the keys from standard input: the data cannot come from there too");
  }
  int kinds = (o.keys.empty() ? 0 : 1) + (o.key_file ? 1 : 0) + (o.combined_key ? 1 : 0);
  if (kinds > 1) return fail("give the keys one way: -k, --key-file or --combined-key");
  return true;
}

// The program's own options, before any command: --help and --version.
std::optional<Options> read_program_options(const std::vector<std::string>& words,
                                            std::string* error) {
  std::vector<std::string> argv = {"belzanthor"};
  argv.insert(argv.end(), words.begin(), words.end());
  Options o;
  o.command = Command::encrypt;  // none yet
  if (!read_options(argv, kHelp | kProgram, "belzanthor", o, error)) return std::nullopt;
  if (o.command == Command::help || o.command == Command::version) {
    if (o.files.empty() && optind == static_cast<int>(argv.size())) return o;
    *error = "unexpected " + shown_name(argv[static_cast<std::size_t>(optind)]);
    return std::nullopt;
  }
  *error = "unknown command " + shown_name(o.files.front());
  return std::nullopt;
}

}  // namespace

std::optional<Options> parse_options(const std::vector<std::string>& words, std::string* error) {
  if (words.empty()) {
    *error = "no command given";
    return std::nullopt;
  }
  const CommandRow* command = command_named(words[0]);
  if (command == nullptr) {
    if (words[0].starts_with("-") && words[0] != "-") return read_program_options(words, error);
    *error = "unknown command " + shown_name(words[0]);
    return std::nullopt;
  }
  Options o;
  o.command = command->command;
  if (!read_options(words, command->takes, command->word, o, error)) return std::nullopt;
  if (o.suffix.empty()) o.suffix = command->suffix;
  // No FILE is standard input, for every command that reads one.
  if ((o.command == Command::check || o.command == Command::recover) && o.files.empty()) {
    o.files.emplace_back("-");
  }
  if (o.command == Command::help) return o;
  if (!files_fit(o, error)) return std::nullopt;
  return o;
}

const char* usage_text() {
  static const std::string kText = [] {
    std::string text = "Usage: belzanthor                     the full-screen program\n";
    for (const CommandRow& row : kCommands) {
      text += std::string("       belzanthor ") + row.synopsis + "\n";
    }
    return text + R"(
Encrypt text into the pair format, decrypt it back, check that files are
encrypted, find the combined key of a file whose keys are lost, or upgrade
encrypted files to the age format. No FILE, or -, is standard input; one
input writes to standard output unless -o names a file; several inputs need
-O. upgrade writes NAME.age beside each file (or in -O DIR).

  -k, --key KEY          a key (repeat for up to 15; only its first
                         character counts); visible in the process list
      --key-file PATH    the keys, one per line (- is standard input)
      --combined-key 0xNN  the one byte all the keys act as
  -o, --output PATH      write the output here (- is standard output)
  -O, --output-dir DIR   write each output in DIR, under its input's name
                         with the suffix added (encrypt) or taken off
      --lf               decrypt, recover: line feeds alone, not CR LF
      --utf8             text as UTF-8 (code page 437 in the file)
      --dos-text         encrypt: text as F takes it, ended by a Ctrl-Z and
                         its carriage returns dropped, rather than refused
  -r, --recursive        check, recover: every regular file under each
                         FILE that is a folder (links inside not followed)
  -n N                   recover: show the best N keys (default 5)
      --pick N           recover -o: write with the Nth key, sure or not
  -r, --recipient KEY    upgrade: an age1... public key (repeat for more)
  -R, --recipients-file PATH  upgrade: the age recipients, one per line
  -p, --passphrase       upgrade: a passphrase, asked twice on the terminal
      --work-factor N    upgrade -p: scrypt's work factor (default 18)
  -a, --armor            upgrade: the age file as ASCII armor
  -S, --suffix SUF       the suffix under -O (default .enc; upgrade: .age)
  -f, --force            replace output files that are there already
      --remove-old       upgrade: remove each old file once its age file
                         is complete
  -q, --quiet            no progress line and no summary
  -h, --help             this text
  -V, --version          the version

Options may be bundled (-qk KEY), long ones shortened while they stay
unambiguous (--qu), and -- ends the options.
Without a key option the keys are asked on the terminal (twice to encrypt).
Exit status: 0 all good, 1 some file failed, 2 a usage error.
)";
  }();
  return kText.c_str();
}

}  // namespace belz::cli
