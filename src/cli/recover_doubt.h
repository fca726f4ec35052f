// What recover would say of a key given for a file: the commands that
// decrypt with a key (decrypt, upgrade) tell or refuse by it when recover
// would not vouch for that key.
#pragma once

#include <string>
#include <vector>

#include "cli/recover.h"

namespace belz::cli {

// recover's ranking of the start of a regular file, as recover reads it;
// empty when there is no text to judge: not a regular file (which can be
// read only once), unreadable, not valid pairs or empty, which the command
// itself reports or which holds no text to lose.
std::vector<Candidate> ranking_of_file(const std::string& path);

// Why recover would not vouch for the key given: "" when it would (the key
// is its first, and sure), else recover's words for what it finds; and
// whether it is sure of another key.
struct Doubt {
  std::string why;
  bool sure_of_another = false;
};

Doubt doubt_of(const std::vector<Candidate>& ranked, unsigned char key);

// "0x6b key "k"": a combined key in hex, with keys that give it.
std::string key_words(unsigned char key);

}  // namespace belz::cli
