#include "cli/options.h"

#include <getopt.h>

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
};

// One command: its word, what it takes, and its line of the usage.
struct CommandRow {
  const char* word;
  Command command;
  unsigned takes;
  const char* synopsis;
};

// help and version are the options that stand for the whole program; the
// other rows are the commands a first word names.
constexpr CommandRow kCommands[] = {
    {"encrypt", Command::encrypt, kKeys | kOutput | kOutputDir | kUtf8 | kQuiet | kHelp,
     "encrypt [OPTIONS] [FILE...]"},
    {"decrypt", Command::decrypt, kKeys | kOutput | kOutputDir | kLf | kUtf8 | kQuiet | kHelp,
     "decrypt [OPTIONS] [FILE...]"},
    {"check", Command::check, kQuiet | kHelp, "check [-q] FILE..."},
    {"recover", Command::recover, kOutput | kBest | kQuiet | kHelp,
     "recover [-n N] [-o PATH] [-q] FILE"},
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
enum LongOnly : int { kKeyFile = 256, kCombinedKey, kLfCode, kUtf8Code, kVersion };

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
      {"utf8", kUtf8Code, false, kUtf8,
       [](Options& o, const std::string&) { return o.utf8 = true; }},
      {"quiet", 'q', false, kQuiet, [](Options& o, const std::string&) { return o.quiet = true; }},
      {nullptr, 'n', true, kBest,
       [](Options& o, const std::string& a) {
         auto n = number_in(a, 10, 1, 256);
         o.best = n.value_or(0);
         return n.has_value();
       }},
      {"help", 'h', false, kHelp,
       [](Options& o, const std::string&) {
         o.command = Command::help;
         return true;
       }},
      {"version", kVersion, false, kProgram,
       [](Options& o, const std::string&) {
         o.command = Command::version;
         return true;
       }},
  };
  return kRows;
}

const OptionRow* row_of_code(int code) {
  for (const OptionRow& row : option_rows()) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// The option as a message names it: as it was typed, long or short.
std::string typed_name(const OptionRow& row, const char* word) {
  if (row.long_name != nullptr && std::string_view(word).starts_with("--")) {
    return std::string("--") + row.long_name;
  }
  return std::string("-") + static_cast<char>(row.code);
}

bool is_taken(const OptionRow& row, unsigned takes) { return (row.takes & takes) == row.takes; }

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
  const OptionRow* known = row_of_code(optopt);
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
    const int code = getopt_long(argv.count(), argv.pointers.data(), tables.short_options.c_str(),
                                 tables.long_options.data(), nullptr);
    if (code == -1) break;
    const OptionRow* row = code == '?' || code == ':' ? nullptr : row_of_code(code);
    if (row == nullptr) {
      *error = option_fault(code, argv, takes, command);
      return false;
    }
    const std::string argument = row->has_argument ? optarg : "";
    if (!row->store(o, argument)) {
      const char* word = argv.pointers[static_cast<std::size_t>(optind - 1)];
      *error = "bad argument for " + typed_name(*row, word) + ": " + shown_name(argument);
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

const char* command_word(Command command) {
  for (const CommandRow& row : kCommands) {
    if (row.command == command) return row.word;
  }
  return "belzanthor";
}

// The files the command was given, and the outputs they go to, make sense.
bool files_fit(const Options& o, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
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
encrypted, or find the combined key of a file whose keys are lost. No FILE,
or -, is standard input; one input writes to standard output unless -o
names a file; several inputs need -O.

  -k, --key KEY          a key (repeat for up to 15; only its first
                         character counts); visible in the process list
      --key-file PATH    the keys, one per line
      --combined-key 0xNN  the one byte all the keys act as
  -o, --output PATH      write the output here (- is standard output)
  -O, --output-dir DIR   write each output under its input's name in DIR
      --lf               decrypt: line feeds alone, not CR LF
      --utf8             text as UTF-8 (code page 437 in the file)
  -n N                   recover: show the best N keys (default 5)
  -q, --quiet            no progress line and no summary
  -h, --help             this text
      --version          the version

Options may be bundled (-qk KEY), long ones shortened while they stay
unambiguous (--qu), and -- ends the options.
Without a key option the keys are asked on the terminal.
Exit status: 0 all good, 1 some file failed, 2 a usage error.
)";
  }();
  return kText.c_str();
}

}  // namespace belz::cli
