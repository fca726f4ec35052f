// Open and Save: what a file gives the buffer, and what the buffer gives a
// file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/file_actions.h"
#include "editor_fixture.h"

namespace belz::editor {
namespace {

using ::testing::EndsWith;
using testing::FileSizeLimit;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// An editor with a folder of its own. Each call queues the name and its later keys first and runs
// the action after, since the action reads them from the scripted console. A test that expects a
// notice passes one key more and checks that none is left, which shows that the notice waited for
// it.
struct FileWorld : EditorWorld {
  TempDir dir;

  // Types the name, then the keys after it (for a notice's wait).
  void open(const std::string& name, std::string_view after = "") {
    session.keys.type(name + "\r").type(after);
    open_file(session.console, session.state, editor);
  }
  // True only when the file was written: a refused name, a failed write and ended input give
  // false.
  bool save(const std::string& name, std::string_view after = "") {
    session.keys.type(name + "\r").type(after);
    return save_file(session.console, session.state, editor, true);
  }
  // Opens the bytes as a file.
  void open_bytes(std::string_view bytes, std::string_view after = "") {
    write_bytes(dir / "in.txt", bytes);
    open(dir / "in.txt", after);
  }
  // Saves and gives the bytes saved.
  std::string saved_bytes() {
    EXPECT_TRUE(save(dir / "out.txt"));
    return read_bytes(dir / "out.txt");
  }
};

std::string spaces(std::size_t n) { return std::string(n, ' '); }

// A line feed is stored as a space after the text: "ab" and its line feed fill three cells and
// leave the rest empty. A line of exactly 80 characters has filled its row already, so the space
// falls in column 0 of the next row, and the text after it starts one row further down.
TEST(OpenFile, StoresLinesAsTheGridHoldsThem) {
  const std::string line80(80, 'a');
  const std::string line100 = std::string(80, 'b') + std::string(20, 'c');
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // the first lines; every later one empty
  } cases[] = {
      {"two short lines", "ab\ncd\n", {cells("ab "), cells("cd ")}},
      {"an 80-character line", line80 + "\nnext\n", {line80, cells(" "), cells("next ")}},
      {"a 100-character line",
       line100 + "\nnext\n",
       {std::string(80, 'b'), cells(std::string(20, 'c') + " "), cells("next ")}},
      {"an empty line", "a\n\nb\n", {cells("a "), cells(" "), cells("b ")}},
      {"a last line without a line feed", "ab\ncd", {cells("ab "), cells("cd")}},
      {"carriage returns dropped", "ab\r\ncd\r\n", {cells("ab "), cells("cd ")}},
      {"Ctrl-Z ends the text",
       "ab\ncd\x1a"
       "ef\n",
       {cells("ab "), cells("cd")}},
      {"control characters kept",
       "a\tb\x1b"
       "c\x01\n",
       {cells("a\tb\x1b"
              "c\x01 ")}},
      {"an empty file", "", {}},
  };
  for (const auto& c : cases) {
    FileWorld world;
    world.open_bytes(c.bytes);
    for (int line = 0; line < kLines; ++line) {
      // Lines past the listed ones must be kEmpty throughout, so a stray write anywhere in the
      // grid fails the case.
      std::string expected = line < static_cast<int>(c.lines.size())
                                 ? c.lines[static_cast<std::size_t>(line)]
                                 : cells("");
      ASSERT_EQ(world.line(line), expected) << c.name << ", line " << line;
    }
    EXPECT_EQ(world.editor.saved, 0) << c.name;
    // Open does not count the lines: max_i stays 0 even after a file of several, and the next Save
    // finds the last one.
    EXPECT_EQ(world.editor.max_i, 0) << c.name;
    EXPECT_EQ(world.session.state.torment, 1) << c.name;
  }
}

// Open writes only the cells the file supplies. "short" and the space for its line feed replace
// the six characters of "a much", and all that follows stays, on this line and on the later ones.
TEST(OpenFile, WritesOverTheTextThatWasThere) {
  FileWorld world;
  world.put(0, "a much longer first line");
  world.put(1, "second line");
  world.put(7, "far below");
  world.open_bytes("short\n");
  EXPECT_EQ(world.line(0), cells("short  longer first line"));
  EXPECT_EQ(world.line(1), cells("second line"));
  EXPECT_EQ(world.line(7), cells("far below"));
}

TEST(OpenFile, AMissingFileLeavesTheBufferAndWaitsForAKey) {
  FileWorld world;
  world.put(0, "kept");
  world.open(world.dir / "missing.txt", "k");
  EXPECT_EQ(world.line(0), cells("kept"));
  EXPECT_EQ(world.session.keys.keys_left(), 0u);
  auto rows = world.session.rows();
  // Counted from 0, the prompt stands on row 2 and a notice on row 4, after a blank row; later
  // tests look for their notices there.
  EXPECT_EQ(rows[2], "File Name: " + (world.dir / "missing.txt"));
  EXPECT_EQ(rows[3], "");
  EXPECT_EQ(rows[4], "Error opening file...");
  EXPECT_EQ(rows[5], "");
  EXPECT_EQ(rows[6], "Hit any key to continue...");
}

// The listing shows a character it cannot show as '?': a name typed as
// listed opens the one file shown so, unless a file has the name as typed.
TEST(OpenFile, TakesANameAsTheListingShowsIt) {
  // A '?' stands for one whole character that cannot be shown: the three bytes e6 97 a5 are one
  // character and take one '?'. It does not match the lack of a character, so "a?b" does not find
  // "ab", and where two files fit, neither is opened.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, text
    std::string typed;
    std::string line;  // the first line after the Open; "" when refused
  } cases[] = {
      {"a control character",
       {{"a\x01"
         "b.txt",
         "one"}},
       "a?b.txt",
       "one "},
      {"a byte that is not UTF-8", {{"x\xff.txt", "two"}}, "x?.txt", "two "},
      {"a character code page 437 lacks", {{"\xe6\x97\xa5.txt", "three"}}, "?.txt", "three "},
      {"the name as typed first", {{"a\tb", "tab"}, {"a?b", "literal"}}, "a?b", "literal "},
      {"two shown alike",
       {{"a\x01"
         "b",
         "1"},
        {"a\x02"
         "b",
         "2"}},
       "a?b",
       ""},
      {"a '?' that stands for nothing", {{"ab", "ab"}}, "a?b", ""},
  };
  for (const auto& c : cases) {
    FileWorld world;
    for (const auto& [name, text] : c.files) write_bytes(world.dir / name, text + "\n");
    // Only a case that expects a refusal queues a key, the one its notice waits for.
    world.open(world.dir / c.typed, c.line.empty() ? "k" : "");
    // The space at the end of each expected text is the line feed added when the file was written.
    // A refusal must leave the line empty.
    EXPECT_EQ(world.line(0), cells(c.line)) << c.name;
    EXPECT_EQ(world.session.keys.keys_left(), 0u) << c.name;
  }
}

TEST(OpenFile, RefusesAFolderAndANameOfMoreThan79Characters) {
  FileWorld world;
  std::string long_name = world.dir / std::string(80, 'n');
  // The file exists, so its refusal comes from the length of its name and not from a missing file.
  write_bytes(long_name, "text\n");
  for (const std::string& name : {world.dir.path().string(), long_name}) {
    world.open(name, "k");
    EXPECT_EQ(world.line(0), cells("")) << name;
    // Looks at the end of the screen instead of a fixed row, since a long path can run past the
    // prompt's row.
    EXPECT_THAT(world.session.text(),
                EndsWith("\nError opening file...\n\nHit any key to continue...\n"))
        << name;
  }
}

// The limit counts the characters typed: é is one, though its name on disk
// holds it in two bytes.
TEST(OpenFile, ANameOf79CharactersIsTaken) {
  FileWorld world;
  // The path up to where a file's name begins. It must be shorter than 79 characters, as the
  // subtraction below is unsigned and would wrap round.
  std::string prefix = world.dir / "";
  std::string name = prefix + std::string(79 - prefix.size(), 'n');
  ASSERT_EQ(name.size(), kMaxName);
  write_bytes(name, "text\n");
  world.open(name);
  EXPECT_EQ(world.line(0), cells("text "));

  FileWorld accented;
  // 0x82 is é in code page 437, one character as typed. On disk it is the two UTF-8 bytes c3 a9,
  // so the path there has 80 bytes while the typed one has 79 characters. A limit that counted
  // bytes on disk would refuse it.
  std::string typed = accented.dir / "\x82";
  typed += std::string(79 - typed.size(), 'n');
  write_bytes(accented.dir / ("\xc3\xa9" + std::string(79 - (accented.dir / "").size() - 1, 'n')),
              "text\n");
  accented.open(typed);
  EXPECT_EQ(accented.line(0), cells("text "));
  accented.put(0, "saved");
  // Save has the same limit and takes the same name.
  EXPECT_TRUE(accented.save(typed));
  // One more n makes 80 characters, which is refused.
  accented.open(typed + "n", "k");
  EXPECT_THAT(accented.session.text(),
              EndsWith("\nError opening file...\n\nHit any key to continue...\n"));
}

TEST(OpenFile, AFileOver300LinesIsCutWithANotice) {
  std::string text;
  for (int n = 1; n <= 301; ++n) text += "line " + std::to_string(n) + "\n";
  FileWorld world;
  world.open_bytes(text, "k");
  EXPECT_EQ(world.line(0), cells("line 1 "));
  EXPECT_EQ(world.line(299), cells("line 300 "));
  EXPECT_EQ(world.session.rows()[4], "File too long - only the first 300 lines were read...");
  EXPECT_EQ(world.session.rows()[6], "Hit any key to continue...");
  EXPECT_EQ(world.session.keys.keys_left(), 0u);
}

TEST(OpenFile, AFileThatJustFitsGivesNoNotice) {
  const struct {
    const char* name;
    std::string last;  // the file's 300th line
    std::string line_300;
  } cases[] = {
      {"300 short lines", "end\n", cells("end ")},
      {"line 300 of 80 characters and its line end", std::string(80, 'e') + "\n",
       std::string(80, 'e')},
      {"line 300 of 80 characters without a line end", std::string(80, 'e'), std::string(80, 'e')},
  };
  for (const auto& c : cases) {
    std::string text;
    for (int n = 1; n < 300; ++n) text += "\n";
    FileWorld world;
    world.open_bytes(text + c.last);
    EXPECT_EQ(world.session.keys.keys_left(), 0u) << c.name;
    EXPECT_EQ(world.session.rows()[4], "") << c.name;
    EXPECT_EQ(world.line(299), c.line_300) << c.name;
  }
}

TEST(OpenFile, ALineEndAfterAFullLine300StillCountsAsMore) {
  std::string text;
  for (int n = 1; n < 300; ++n) text += "\n";
  text += std::string(80, 'e') + "\n\n";
  FileWorld world;
  world.open_bytes(text, "k");
  EXPECT_EQ(world.session.rows()[4], "File too long - only the first 300 lines were read...");
}

TEST(OpenFile, AReadThatFailsIsReported) {
  // Reading a process's own memory at offset 0 fails: nothing is mapped there.
  if (!std::filesystem::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
  FileWorld world;
  // The file opens and only the read fails, which has a notice of its own, apart from the one for
  // a failed open.
  world.open("/proc/self/mem", "k");
  EXPECT_EQ(world.session.rows()[4], "Error reading file...");
  EXPECT_EQ(world.session.keys.keys_left(), 0u);
}

TEST(SaveFile, WritesEightyCharactersPerLineWithoutLineBreaks) {
  const struct {
    const char* name;
    std::string bytes;
    std::string saved;
  } cases[] = {
      {"two short lines", "ab\ncd\n", "ab" + spaces(78) + "cd" + spaces(78)},
      {"an 80-character line", std::string(80, 'a') + "\n", std::string(80, 'a') + spaces(80)},
      {"a 100-character line", std::string(100, 'b'), std::string(100, 'b') + spaces(60)},
      {"an empty line between", "a\n\nb", "a" + spaces(79) + spaces(80) + "b" + spaces(79)},
      {"a byte of value 1 saves as a space",
       "a\x01"
       "b\n",
       "a b" + spaces(77)},
      {"only bytes of value 1 save nothing", "\x01\x01\x01", ""},
      {"control characters kept", "\t\x1b\n", "\t\x1b" + spaces(78)},
  };
  for (const auto& c : cases) {
    FileWorld world;
    world.open_bytes(c.bytes);
    EXPECT_EQ(world.saved_bytes(), c.saved) << c.name;
  }
}

TEST(SaveFile, BeforeAnyScanOrOpenWritesLine0) {
  FileWorld world;
  EXPECT_EQ(world.saved_bytes(), spaces(80));
  EXPECT_EQ(world.editor.max_i, 0);
}

// The grid is as empty as in the test before, but the Open makes Save scan first. The scan gives
// -1, so there is no line to write.
TEST(SaveFile, AnEmptyBufferOpenedGivesAnEmptyFile) {
  FileWorld world;
  world.open_bytes("");
  EXPECT_EQ(world.saved_bytes(), "");
  EXPECT_EQ(world.editor.max_i, -1);
}

TEST(SaveFile, TextInColumn0OfLine5GivesSixLines) {
  FileWorld world;
  world.put(5, "x");
  std::string bytes = world.saved_bytes();
  EXPECT_EQ(bytes.size(), 480u);
  EXPECT_EQ(bytes, spaces(400) + "x" + spaces(79));
}

TEST(SaveFile, ASavedFileOpensAgainAsTheSameLines) {
  FileWorld world;
  world.put(0, "first");
  world.put(2, "third\x01line");
  std::string bytes = world.saved_bytes();
  FileWorld again;
  again.open_bytes(bytes);
  EXPECT_EQ(again.line(0), shown("first"));
  EXPECT_EQ(again.line(1), shown(""));
  EXPECT_EQ(again.line(2), shown("third line"));
  EXPECT_EQ(again.line(3), cells(""));
}

TEST(SaveFile, ClearsSavedAndTurnsTheWrittenEmptyCellsIntoSpaces) {
  FileWorld world;
  world.put(1, "ab");
  world.editor.saved = 1;
  world.saved_bytes();
  EXPECT_EQ(world.editor.saved, 0);
  EXPECT_EQ(world.line(0), shown(""));
  EXPECT_EQ(world.line(1), shown("ab"));
  EXPECT_EQ(world.line(2), cells(""));
  EXPECT_EQ(world.session.state.torment, 1);
}

TEST(SaveFile, ReplacesAnEarlierFile) {
  FileWorld world;
  // Far longer than the 80 bytes saved, so that any rest of the earlier file would show.
  write_bytes(world.dir / "out.txt", std::string(1000, 'o'));
  world.put(0, "new");
  EXPECT_EQ(world.saved_bytes(), "new" + spaces(77));
}

TEST(SaveFile, ShowsThePromptOnAClearedScreen) {
  FileWorld world;
  world.session.console.write("left over");
  EXPECT_FALSE(world.save(world.dir.path().string(), "k"));
  EXPECT_EQ(world.session.rows()[0], "");
  EXPECT_EQ(world.session.rows()[1], "Save as File Name: " + world.dir.path().string());
}

// Each failure shows its notice, waits for a key and changes nothing.
void expect_failed_save(FileWorld& world, const std::string& name) {
  // Text in the buffer and saved at 1 are set first, so that a failed Save which touched either
  // would be seen.
  world.put(0, "text");
  world.editor.saved = 1;
  EXPECT_FALSE(world.save(name, "k")) << name;
  EXPECT_THAT(world.session.text(),
              EndsWith("\n\nError writing file...\n\nHit any key to continue...\n"));
  EXPECT_EQ(world.session.keys.keys_left(), 0u) << name;
  EXPECT_EQ(world.editor.saved, 1) << name;
  // The cells after the text must still be empty, not the spaces that a successful Save leaves.
  EXPECT_EQ(world.line(0), cells("text")) << name;
}

TEST(SaveFile, AFolderNameFailsAndTheFolderIsUntouched) {
  FileWorld world;
  std::string folder = world.dir / "folder";
  std::filesystem::create_directory(folder);
  write_bytes(world.dir / "folder/inside.txt", "inside");
  expect_failed_save(world, folder);
  EXPECT_EQ(read_bytes(world.dir / "folder/inside.txt"), "inside");
  // Nothing else may be left beside the folder, such as a file written in part.
  EXPECT_EQ(world.dir.names(), std::vector<std::string>{"folder"});
}

TEST(SaveFile, AFullDeviceFails) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  FileWorld world;
  // This device can be opened, but every write to it fails for lack of space.
  expect_failed_save(world, "/dev/full");
}

TEST(SaveFile, AMissingFolderFails) {
  FileWorld world;
  expect_failed_save(world, world.dir / "no/such/folder.txt");
}

TEST(SaveFile, ANameOfMoreThan79CharactersIsRefused) {
  FileWorld world;
  std::string name = world.dir / std::string(80, 'n');
  expect_failed_save(world, name);
  EXPECT_TRUE(world.dir.names().empty());
}

TEST(SaveFile, AWriteThatFailsPartWayKeepsTheEarlierFile) {
  FileWorld world;
  std::string name = world.dir / "out.txt";
  write_bytes(name, "the earlier file");
  world.put(5, "x");
  world.editor.saved = 1;
  {
    // The limit holds for the inner block only and is gone before the checks.
    FileSizeLimit limit(100);
    EXPECT_FALSE(world.save(name, "k"));
  }
  EXPECT_EQ(read_bytes(name), "the earlier file");
  EXPECT_EQ(world.dir.names(), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(world.editor.saved, 1);
}

TEST(EndedInput, OpenAndSaveDoNothingAndTheNextSaveAsksAfresh) {
  FileWorld world;
  world.put(0, "text");
  world.editor.saved = 1;
  world.session.keys.code(4);  // Ctrl-D at the start of a line
  // Ended input returns without a notice, so no key is queued for one.
  open_file(world.session.console, world.session.state, world.editor);
  EXPECT_TRUE(world.session.console.input_ended());
  world.session.keys.code(26);  // Ctrl-Z does the same
  EXPECT_FALSE(save_file(world.session.console, world.session.state, world.editor, true));
  EXPECT_EQ(world.line(0), cells("text"));
  EXPECT_EQ(world.editor.saved, 1);
  EXPECT_EQ(world.editor.max_i, 0);
  EXPECT_EQ(world.session.state.torment, 1);
  EXPECT_TRUE(world.dir.names().empty());
  // Input that ended at an earlier prompt does not carry over: this Save reads its name and writes
  // the file.
  EXPECT_TRUE(world.save(world.dir / "out.txt"));
  EXPECT_EQ(read_bytes(world.dir / "out.txt"), "text" + spaces(76));
  EXPECT_EQ(world.editor.saved, 0);
}

}  // namespace
}  // namespace belz::editor
