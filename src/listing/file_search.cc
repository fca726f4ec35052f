#include "listing/file_search.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "text/cp437.h"

namespace belz::listing {

namespace {

char fold_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char32_t fold_case(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

bool same_letter(char32_t a, char32_t b) { return fold_case(a) == fold_case(b); }

// Names are matched by character, not by byte: a `?` stands for all the
// bytes of é. A byte outside UTF-8 counts as a character of its own.
std::u32string characters(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) out.push_back(text::next_character(text, at));
  return out;
}

// One part against one part. A `*` remembers where it stood so that a
// mismatch later moves it on by one character instead of trying every split
// again: the time stays linear in each part's length for each `*`.
bool matches_part(std::string_view pattern_bytes, std::string_view text_bytes) {
  const std::u32string pattern = characters(pattern_bytes);
  const std::u32string text = characters(text_bytes);
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::u32string::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && (pattern[p] == U'?' || same_letter(pattern[p], text[t]))) {
      ++p;
      ++t;
    } else if (star != std::u32string::npos) {
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  // Once the text is used up, what is left may only be wildcards: a `*`
  // matches nothing, and so does a `?` at the end of a part, as in DOS.
  while (p < pattern.size() && (pattern[p] == U'*' || pattern[p] == U'?')) ++p;
  return p == pattern.size();
}

struct Parts {
  std::string_view name;
  std::string_view extension;
};

Parts split_at_last_dot(std::string_view text) {
  std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

bool sorted_before(const std::string& a, const std::string& b) {
  auto folded_less = [](char x, char y) {
    return static_cast<unsigned char>(fold_case(x)) < static_cast<unsigned char>(fold_case(y));
  };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded_less)) {
    return true;
  }
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded_less)) {
    return false;
  }
  return a < b;
}

bool is_ordinary_file(const std::filesystem::directory_entry& entry) {
  std::string name = entry.path().filename().string();
  if (name.empty() || name.front() == '.') return false;
  std::error_code error;
  return entry.is_regular_file(error) && !error;  // follows a link to its target
}

// The matching names of one folder, or nothing at all when the folder
// cannot be read to its end: a partial listing would look complete.
std::vector<std::string> matching_names(const std::filesystem::path& folder,
                                        std::string_view pattern) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return {};
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) return {};
    if (!is_ordinary_file(*entries)) continue;
    std::string name = entries->path().filename().string();
    if (matches_pattern(pattern, name)) names.push_back(std::move(name));
  }
  if (error) return {};
  std::sort(names.begin(), names.end(), sorted_before);
  return names;
}

}  // namespace

bool matches_pattern(std::string_view pattern, std::string_view name) {
  if (pattern.find('.') == std::string_view::npos) return matches_part(pattern, name);
  Parts wanted = split_at_last_dot(pattern);
  Parts given = split_at_last_dot(name);
  return matches_part(wanted.name, given.name) && matches_part(wanted.extension, given.extension);
}

int FileSearch::find_first(std::string_view pattern) {
  std::size_t slash = pattern.rfind('/');
  std::filesystem::path folder = ".";
  if (slash != std::string_view::npos) {
    folder = std::string(pattern.substr(0, slash + 1));
    pattern.remove_prefix(slash + 1);
  }
  names_ = matching_names(folder, pattern);
  next_ = 0;
  return find_next();
}

int FileSearch::find_next() {
  if (next_ >= names_.size()) return -1;
  ff_name_ = names_[next_++];
  return 0;
}

}  // namespace belz::listing
