// A small world for the editor's tests: a scripted console, an editor with
// its buffer, and verbs to place the cursor, press keys and read lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "editor/buffer.h"
#include "support/test_support.h"

namespace belz::editor {

// One key of the editing screen: a character code, or 0 and a second code.
struct Key {
  unsigned char first;
  unsigned char second = 0;
};

inline constexpr Key kUp{0, console::key::kUp};
inline constexpr Key kDown{0, console::key::kDown};
inline constexpr Key kLeft{0, console::key::kLeft};
inline constexpr Key kRight{0, console::key::kRight};
inline constexpr Key kPgUp{0, console::key::kPgUp};
inline constexpr Key kPgDn{0, console::key::kPgDn};
inline constexpr Key kIns{0, console::key::kIns};
inline constexpr Key kDel{0, console::key::kDel};
inline constexpr Key kRemoveLine{0, console::key::kAltEnter};
inline constexpr Key kEnter{console::kEnter};
inline constexpr Key kTab{console::kTab};
inline constexpr Key kBackspace{console::kBackspace};

std::vector<Key> repeat(Key key, int times);

// The 80 cells of a line: the text, then empty cells.
std::string cells(std::string_view text);
// The 80 cells of a line as they show on the screen: the text, then spaces.
std::string shown(std::string_view text);

struct EditorWorld {
  testing::Session session;
  Editor editor;

  // Puts the cursor on a line and column as the status row counts them
  // (from 1), with the window placed so that the cursor stands on the row.
  void place(int line, int column, int row);
  // Draws the window as the editing screen shows it before a key.
  void draw();
  void apply(const std::vector<Key>& keys);
  void apply(Key key) { apply(std::vector<Key>{key}); }
  // Sets buffer line n from column 0 on, as Open would; the rest keeps
  // what it held.
  void put(int line, std::string_view text);
  std::string line(int line) const;
  const console::Screen& screen() const { return session.console.screen(); }
};

// x = j + 1, i = pointer_low + y - 3, pointer_high = pointer_low + 21, all
// within their ranges: true when they hold, else a failure naming them.
::testing::AssertionResult cursor_invariants_hold(const Editor& editor);

}  // namespace belz::editor
