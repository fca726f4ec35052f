// upgrade: an encrypted file decrypted and encrypted again into the age
// format in one pass, the text going from the decryption job straight into
// the age writer, so that it is never written anywhere; private to the
// command line.
#pragma once

#include <optional>
#include <string>

#include "age/age.h"
#include "cli/io.h"
#include "cli/runs.h"
#include "terminal/tty_prompt.h"

namespace belz::cli {

struct UpgradeSettings {
  RunSettings text;  // the combined key, --lf, --utf8, -q
  age::Recipients to;
  bool armored = false;
  bool force = false;       // an existing output file is replaced
  bool remove_old = false;  // the input goes once its age file is complete and synced
};

// The age file of one encrypted file. A bad marker, a read or write
// failure, or an ending signal leaves no output and any earlier file of its
// name as it was; the input is removed (--remove-old) only after the new
// file is committed, which syncs it and its folder. An existing output file
// is refused unless force, and an output that is the input always. True when
// the file went through; a failure has been reported.
bool upgrade_file(const Source& from, const Target& to, const UpgradeSettings& settings,
                  const Io& io);

// "Enter passphrase: " and "Confirm passphrase: ", nothing echoed, Enter
// ending each; Backspace takes back a character and Ctrl-U the line. The
// passphrase, or nullopt with the reason in *error: the input ended, the
// terminal went, an empty answer, or the two differ. The typed bytes are
// wiped from everything but the answer.
std::optional<std::string> ask_passphrase(terminal::Prompt& prompt, std::string* error);

}  // namespace belz::cli
