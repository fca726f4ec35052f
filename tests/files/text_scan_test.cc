#include "files/text_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace belz::files {
namespace {

// The text of raw bytes, one byte at a time: what both scans must give.
std::string expected_text(const std::string& raw, bool* ctrl_z = nullptr) {
  std::string text;
  for (char c : raw) {
    if (c == 26) {
      if (ctrl_z != nullptr) *ctrl_z = true;
      return text;
    }
    if (c != 13) text += c;
  }
  if (ctrl_z != nullptr) *ctrl_z = false;
  return text;
}

std::size_t expected_control(const std::string& raw) {
  const std::size_t at = raw.find_first_of("\r\x1a");
  return at == std::string::npos ? raw.size() : at;
}

// The first Ctrl-Z, or carriage return whose next byte is not a line feed
// (the last byte has none), one byte at a time.
std::size_t expected_change(const std::string& raw) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const bool lone_return = raw[i] == 13 && (i + 1 == raw.size() || raw[i + 1] != 10);
    if (raw[i] == 26 || lone_return) return i;
  }
  return raw.size();
}

// Letters of the given length with the given bytes put at the given places.
std::string letters(std::size_t size, const std::vector<std::pair<std::size_t, char>>& put = {}) {
  std::string raw(size, 'x');
  for (std::size_t i = 0; i < size; ++i) raw[i] = static_cast<char>('a' + i % 26);
  for (const auto& [at, c] : put) raw[at] = c;
  return raw;
}

// The scans of every instruction set here against the byte-by-byte text,
// with the input described in the failure message.
// raw's bytes at `shift` bytes past a 64-byte boundary: the lanes start
// where the bytes do, then at their own width in memory.
class Placed {
 public:
  Placed(const std::string& raw, std::size_t shift) : room_(raw.size() + 128) {
    const auto address = reinterpret_cast<std::uintptr_t>(room_.data());
    start_ = room_.data() + (64 - address % 64) % 64 + shift;
    std::copy(raw.begin(), raw.end(), start_);
    size_ = raw.size();
  }
  std::span<const char> bytes() const { return {start_, size_}; }

 private:
  std::vector<char> room_;
  char* start_;
  std::size_t size_;
};

void expect_scans_agree(const std::string& raw, const std::string& what) {
  bool ctrl_z = false;
  const std::string text = expected_text(raw, &ctrl_z);
  for (simd::Simd simd : simd::simd_here()) {
    SCOPED_TRACE(what + ", " + std::to_string(raw.size()) + " bytes, " +
                 std::string(simd::simd_name(simd)));
    std::vector<char> out(raw.size());
    const TextCopy got = copy_text(raw, out.data(), simd);
    EXPECT_EQ(std::string(out.data(), got.length), text);
    EXPECT_EQ(got.ctrl_z, ctrl_z);
    // In a block of its own size, where a read past the end is one that the
    // sanitizer build sees.
    const std::vector<char> exact(raw.begin(), raw.end());
    EXPECT_EQ(find_text_control(exact, simd), expected_control(raw));
    EXPECT_EQ(find_text_change(exact, simd), expected_change(raw));
    for (std::size_t shift : {0u, 1u, 16u, 31u}) {
      const Placed placed(raw, shift);
      EXPECT_EQ(find_text_control(placed.bytes(), simd), expected_control(raw)) << shift;
      EXPECT_EQ(find_text_change(placed.bytes(), simd), expected_change(raw)) << shift;
    }
  }
}

// Lengths around the 16- and 32-byte lanes, the 48 bytes the vector copy
// needs before it takes a lane whole, the 64 and 128 bytes the scans test
// at once and the byte past them that the search for a change reads.
constexpr std::size_t kLengths[] = {0,  1,  2,  15, 16, 17, 18,  31,  32,  33,  34,  47,
                                    48, 49, 63, 64, 65, 66, 100, 127, 128, 129, 130, 200};

TEST(TextScan, PlainBytesAreTheirOwnText) {
  for (std::size_t size : kLengths) expect_scans_agree(letters(size), "letters only");
}

TEST(TextScan, OneCarriageReturnOrCtrlZAtEveryPlace) {
  for (std::size_t size : kLengths) {
    for (std::size_t at = 0; at < size; ++at) {
      expect_scans_agree(letters(size, {{at, 13}}), "CR at " + std::to_string(at));
      expect_scans_agree(letters(size, {{at, 26}}), "Ctrl-Z at " + std::to_string(at));
    }
  }
}

TEST(TextScan, CarriageReturnsAndCtrlZTogetherInALane) {
  for (std::size_t at = 0; at + 1 < 64; ++at) {
    expect_scans_agree(letters(80, {{at, 13}, {at + 1, 26}}),
                       "CR then Ctrl-Z at " + std::to_string(at));
    expect_scans_agree(letters(80, {{at, 26}, {at + 1, 13}}),
                       "Ctrl-Z then CR at " + std::to_string(at));
  }
  expect_scans_agree(letters(64, {{3, 13}, {9, 13}, {12, 26}, {14, 13}, {20, 13}}),
                     "CRs on both sides of a Ctrl-Z");
}

TEST(TextScan, LineEndsAndLoneReturnsAtEveryPlace) {
  for (std::size_t size : kLengths) {
    for (std::size_t at = 0; at + 1 < size; ++at) {
      const std::string place = " at " + std::to_string(at);
      expect_scans_agree(letters(size, {{at, 13}, {at + 1, 10}}), "CR LF" + place);
      expect_scans_agree(letters(size, {{at, 10}, {at + 1, 13}}), "LF CR" + place);
      expect_scans_agree(letters(size, {{at, 13}, {at + 1, 26}}), "CR Ctrl-Z" + place);
      if (at + 2 < size) {
        expect_scans_agree(letters(size, {{at, 13}, {at + 1, 13}, {at + 2, 10}}),
                           "CR CR LF" + place);
      }
    }
    if (size > 0) expect_scans_agree(letters(size, {{size - 1, 13}}), "CR at the end");
  }
}

TEST(TextScan, EveryByteBeforeEveryByte) {
  // At the end of a lane, of a group of four and at the last whole lane.
  for (std::size_t at : {15u, 31u, 63u, 127u, 128u}) {
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        const std::string raw =
            letters(130, {{at, static_cast<char>(first)}, {at + 1, static_cast<char>(second)}});
        for (simd::Simd simd : simd::simd_here()) {
          if (find_text_change(raw, simd) != expected_change(raw)) {
            ADD_FAILURE() << first << " then " << second << " at " << at << ", "
                          << simd::simd_name(simd);
          }
        }
      }
    }
  }
}

// A vector search may mark bytes that change nothing on its way (control
// bytes rarely seen in text): the byte it finds after them, in the same
// lane, a later lane of the group or a later group, is still the first
// that changes the text.
TEST(TextScan, ChangesBehindControlBytesThatChangeNothing) {
  for (const std::string rare : {"\x19", "\x0e\n", "\x1b\n", "\x0c\n"}) {
    for (std::size_t at : {0u, 5u, 30u, 31u, 60u}) {
      for (std::size_t change = at + rare.size(); change < 200; ++change) {
        for (const char c : {'\r', '\x1a'}) {
          std::string raw = letters(200);
          raw.replace(at, rare.size(), rare);
          raw[change] = c;
          expect_scans_agree(raw, ::testing::PrintToString(rare) + " at " + std::to_string(at) +
                                      ", then " + std::to_string(int{c}) + " at " +
                                      std::to_string(change));
        }
      }
      std::string alone = letters(200);
      alone.replace(at, rare.size(), rare);
      expect_scans_agree(alone, ::testing::PrintToString(rare) + " alone at " + std::to_string(at));
    }
  }
}

TEST(TextScan, RunsOfCarriageReturns) {
  for (std::size_t size : kLengths) {
    expect_scans_agree(std::string(size, '\r'), "nothing but CRs");
    for (std::size_t start = 0; start + 5 <= size; start += 3) {
      std::string raw = letters(size);
      raw.replace(start, 5, 5, '\r');
      expect_scans_agree(raw, "five CRs from " + std::to_string(start));
    }
  }
  std::string every_other = letters(100);
  for (std::size_t i = 0; i < every_other.size(); i += 2) every_other[i] = 13;
  expect_scans_agree(every_other, "a CR every other byte");
}

TEST(TextScan, DosLinesAndEveryByteValue) {
  std::string lines;
  for (int i = 0; lines.size() < 1000; ++i) lines += "line " + std::to_string(i) + "\r\n";
  expect_scans_agree(lines, "CRLF lines");
  expect_scans_agree(lines + "\x1a", "CRLF lines, then a Ctrl-Z");
  expect_scans_agree(lines + "\r", "CRLF lines, then a CR");
  expect_scans_agree("\x1a" + lines, "a Ctrl-Z, then CRLF lines");
  std::string all;
  for (int round = 0; round < 3; ++round) {
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c == 26 ? 'z' : c);
  }
  expect_scans_agree(all, "every byte but Ctrl-Z");
  expect_scans_agree(all + '\x1a' + "after", "every byte, then a Ctrl-Z");
}

}  // namespace
}  // namespace belz::files
