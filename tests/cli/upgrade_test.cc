// upgrade through the built program, its age files read back by the real
// age tool: what `age -d` gives is exactly what `decrypt` gives with the
// same options, and no failure leaves an age file or loses the old one.
#include "cli/upgrade.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/output.h"
#include "cli/program_run.h"
#include "cli/scripted_prompt.h"
#include "support/test_support.h"
#include "support/tmux.h"

namespace belz::testing {
namespace {

// A tool counts as missing when its configured path ends in NOTFOUND, the mark CMake's
// find_program leaves when its search fails. One missing tool is enough, since the fixture makes
// its keys with one and reads age files with the other.
bool age_tools_missing() {
  return std::string(BELZ_AGE_TOOL).ends_with("NOTFOUND") ||
         std::string(BELZ_AGE_KEYGEN).ends_with("NOTFOUND");
}

// One identity of age-keygen's, in a folder with the files of a test.
class Upgrade : public ::testing::Test {
 protected:
  // Skipping here also skips the test's body, so no test of this fixture runs with an empty
  // recipient_.
  void SetUp() override {
    if (age_tools_missing()) GTEST_SKIP() << "the age tools are not installed";
    recipient_ = new_identity("identity");
  }
  // A fresh identity file; its recipient.
  std::string new_identity(const std::string& name) {
    // With -o the secret identity goes into the file, while the public key is told on standard
    // error. That is why the recipient is cut out of err and not out of the file.
    const ProgramResult made = run_command({BELZ_AGE_KEYGEN, "-o", dir_ / name}, "", dir_.path());
    EXPECT_EQ(made.status, 0) << made.err;
    // The recipient runs from "age1" to the end of its line. If the message held no "age1", at
    // would be npos and substr would throw, so the test fails there instead of going on with a
    // wrong recipient.
    const std::size_t at = made.err.find("age1");
    return made.err.substr(at, made.err.find('\n', at) - at);
  }
  // The text encrypted under the key "key" into name.
  void encrypted(const std::string& name, const std::string& text) {
    // The plain text is in the folder just long enough to be encrypted, so a test that looks at
    // the folder finds the encrypted file without its source.
    write_bytes(dir_ / "plain", text);
    const ProgramResult made =
        run_program({"encrypt", "-k", "key", "-o", name, "plain"}, "", dir_.path());
    // A failed ASSERT returns from this helper alone, not from the test that called it.
    ASSERT_EQ(made.status, 0) << made.err;
    std::filesystem::remove(dir_ / "plain");
  }
  // Runs in the test's folder with nothing on standard input, so names in args are relative to
  // dir_.
  ProgramResult belzanthor(std::vector<std::string> args) {
    return run_program(args, "", dir_.path());
  }
  // Without -o age writes the text to standard output, so the text is in out of the result and
  // age's complaints are in err. Both names are taken within dir_.
  ProgramResult age_decrypt(const std::string& file, const std::string& identity = "identity") {
    return run_command({BELZ_AGE_TOOL, "-d", "-i", dir_ / identity, dir_ / file}, "", dir_.path());
  }
  // The reference for the age file: the text as decrypt writes it with these options. It returns a
  // value, so a failure can be recorded with EXPECT but not with ASSERT, and the caller then
  // compares with whatever was read.
  std::string decrypted(const std::string& file, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"decrypt", "-k", "key", "-o", "decrypted"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(file);
    const ProgramResult result = belzanthor(args);
    EXPECT_EQ(result.status, 0) << result.err;
    std::string text = read_bytes(dir_ / "decrypted");
    // Removed so that the next call finds the name "decrypted" free; decrypt is run without -f
    // here.
    std::filesystem::remove(dir_ / "decrypted");
    return text;
  }
  // gtest builds a new fixture for each test, so no file or key of one test is seen by another.
  TempDir dir_;
  // The public half of the file "identity", which is the default identity of age_decrypt.
  std::string recipient_;
};

// The name serves twice, as the label in failure messages and as the name of the encrypted file in
// the test's folder.
struct TextCase {
  const char* name;
  std::string text;
  std::vector<std::string> options;  // of decrypt and upgrade alike
};

std::vector<TextCase> text_cases() {
  // All byte values but two, 254 in all. A carriage return without its line feed and a Ctrl-Z with
  // text after it are refused by encrypt without --dos-text, so with them the case would fail
  // before upgrade ran.
  std::string every_byte;
  for (int c = 0; c < 256; ++c) {
    if (c != '\r' && c != 0x1a) every_byte.push_back(static_cast<char>(c));
  }
  std::string many_lines;
  while (many_lines.size() < 6 * 1024 * 1024) {
    many_lines += "line " + std::to_string(many_lines.size()) + " of a long text\r\n";
  }
  // age seals its payload in chunks of 64 KiB and marks the last one. The sizes 65535, 65536,
  // 65537 and 131072 try a last chunk that is one byte short, exactly full, one byte long, and
  // full after another full one; the empty text tries a last chunk with nothing in it.
  const std::size_t chunk = 64 * 1024;
  return {
      {"dos", "Dear diary,\r\nnothing happened.\r\n", {}},
      {"unix", "one\ntwo\n\nthree", {}},
      {"unix_lf", "one\ntwo\n\nthree", {"--lf"}},
      {"utf8", every_byte, {"--utf8"}},
      {"empty", "", {}},
      {"chunk_less_one", std::string(chunk - 1, 'x'), {}},
      {"chunk", std::string(chunk, 'x'), {}},
      {"chunk_more_one", std::string(chunk + 1, 'x'), {}},
      {"two_chunks", std::string(2 * chunk, 'y'), {}},
      {"many_mib", many_lines, {}},
  };
}

TEST_F(Upgrade, AgeGivesBackWhatDecryptGivesArmoredAndBinary) {
  for (const TextCase& c : text_cases()) {
    encrypted(c.name, c.text);
    // The measure is what decrypt gives, not c.text, because the options may change line ends on
    // the way out: "unix" and "unix_lf" hold the same text and differ in --lf alone.
    const std::string expected = decrypted(c.name, c.options);
    for (bool armored : {false, true}) {
      // -f is needed by the second round, which writes the armored file over the binary one of the
      // same name; without it the run would be refused.
      std::vector<std::string> args = {"upgrade", "-k", "key", "-r", recipient_, "-f"};
      if (armored) args.push_back("-a");
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back(c.name);
      const ProgramResult upgraded = belzanthor(args);
      ASSERT_EQ(upgraded.status, 0) << c.name << ": " << upgraded.err;
      const std::string age_file = read_bytes(dir_ / (std::string(c.name) + ".age"));
      // Comparing with the flag checks both ways: the armor's first line must be there with -a and
      // must not be there without it.
      EXPECT_EQ(age_file.starts_with("-----BEGIN AGE ENCRYPTED FILE-----\n"), armored) << c.name;
      const ProgramResult back = age_decrypt(std::string(c.name) + ".age");
      EXPECT_EQ(back.status, 0) << c.name << ": " << back.err;
      // EXPECT_TRUE on the comparison, not EXPECT_EQ, so that a failure tells two sizes instead of
      // printing several MiB of text.
      EXPECT_TRUE(back.out == expected) << c.name << (armored ? " armored" : " binary") << ": "
                                        << back.out.size() << " bytes, not " << expected.size();
    }
    EXPECT_TRUE(std::filesystem::exists(dir_ / c.name)) << "the old file is kept";
  }
}

TEST_F(Upgrade, EveryRecipientCanRead) {
  const std::string second = new_identity("second");
  const std::string third = new_identity("third");
  // The comment and the blank line must be passed over when -R reads the file. The third recipient
  // is named nowhere else, so "third" can read the age file only if -R was added to the two -r.
  write_bytes(dir_ / "readers", "# the team\n\n" + third + "\n");
  encrypted("notes", "for three readers\r\n");
  const ProgramResult upgraded = belzanthor(
      {"upgrade", "-k", "key", "-r", recipient_, "-r", second, "-R", "readers", "notes"});
  ASSERT_EQ(upgraded.status, 0) << upgraded.err;
  for (const char* identity : {"identity", "second", "third"}) {
    const ProgramResult back = age_decrypt("notes.age", identity);
    EXPECT_EQ(back.status, 0) << identity << ": " << back.err;
    EXPECT_EQ(back.out, "for three readers\r\n") << identity;
  }
}

TEST_F(Upgrade, WritesIntoAFolderUnderTheSuffixGiven) {
  encrypted("a.enc", "one");
  encrypted("b.enc", "two");
  std::filesystem::create_directory(dir_ / "out");
  // The suffix is put after the whole old name, in place of the usual ".age": a.enc becomes
  // out/a.enc.x, with its own ".enc" kept.
  const ProgramResult upgraded = belzanthor(
      {"upgrade", "-k", "key", "-r", recipient_, "-O", "out", "-S", ".x", "a.enc", "b.enc"});
  ASSERT_EQ(upgraded.status, 0) << upgraded.err;
  EXPECT_EQ(age_decrypt("out/a.enc.x").out, "one");
  EXPECT_EQ(age_decrypt("out/b.enc.x").out, "two");
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> contents(const TempDir& dir) {
  // Comparing two such maps finds a file added, a file gone and a byte changed in one step, so a
  // partial or temporary file left behind is caught whatever its name.
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.names()) files[name] = read_bytes(dir / name);
  return files;
}

TEST_F(Upgrade, ABadMarkerAtTheEndLeavesNothing) {
  // 200000 bytes are more than three age chunks of 65536, so much of the text has been read before
  // the fault in the last byte is met.
  encrypted("notes", std::string(200000, 'z'));
  std::string bytes = read_bytes(dir_ / "notes");
  bytes[bytes.size() - 1] = '#';
  write_bytes(dir_ / "notes", bytes);
  const auto before = contents(dir_);
  // The loop needs one word to put in the arguments, so --quiet stands for a run without
  // --remove-old. The error and the folder must be the same in both rounds.
  for (const char* remove : {"--quiet", "--remove-old"}) {
    const ProgramResult upgraded =
        belzanthor({"upgrade", "-k", "key", "-r", recipient_, remove, "notes"});
    EXPECT_EQ(upgraded.status, 1);
    // The offset counts from zero, so the last byte of the file is size less one.
    EXPECT_EQ(upgraded.err, "belzanthor: notes: not an encrypted file (byte " +
                                std::to_string(bytes.size() - 1) + " is not a marker)\n");
    EXPECT_EQ(contents(dir_), before) << remove;
  }
}

// Read from the texts of the CLI tests. The cases below rely on recover being sure of the key from
// this text, so a replacement must be long and plain enough for that.
std::string prose() { return read_bytes(std::string(BELZ_CLI_TEXTS) + "/harbour.txt"); }

TEST_F(Upgrade, RemoveOldRemovesTheOldFileOnlyOnceTheNewOneIsComplete) {
  encrypted("good", prose());
  encrypted("taken", "output there");
  write_bytes(dir_ / "taken.age", "an earlier file");
  // "missing" comes after "taken", so finding both errors shows that the run goes on after a file
  // that fails; the exit status is 1 all the same, although "good" went through.
  const ProgramResult upgraded = belzanthor({"upgrade", "--lf", "-k", "key", "-r", recipient_,
                                             "--remove-old", "good", "taken", "missing"});
  EXPECT_EQ(upgraded.status, 1);
  EXPECT_NE(upgraded.err.find(
                "belzanthor: taken.age: already exists; not overwritten (-f overwrites it)\n"),
            std::string::npos)
      << upgraded.err;
  EXPECT_NE(upgraded.err.find("belzanthor: missing: cannot open"), std::string::npos)
      << upgraded.err;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "good"));
  // The old file is already gone here, so the age file has to hold the whole text by itself.
  EXPECT_EQ(age_decrypt("good.age").out, prose());
  EXPECT_TRUE(std::filesystem::exists(dir_ / "taken"));
  EXPECT_EQ(read_bytes(dir_ / "taken.age"), "an earlier file");
}

// The key "key" makes 0x6b (a key's first character is the byte it acts
// as); "hey" makes 0x68, which swaps tab and line feed and every letter
// with another of its four. recover, sure of 0x6b,
// names it, and the old file stays unless -f; a text too short for recover
// to be sure of stays too.
struct WrongKeyCase {
  const char* name;
  std::string text;
  std::vector<std::string> options;  // the keys last: -k KEYS
  int status;
  bool old_kept;
  std::string err;  // what the one line of error output starts with, "" for none
};

// Upgrade already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class UpgradeUnderAWrongKey : public Upgrade, public ::testing::WithParamInterface<WrongKeyCase> {};

TEST_P(UpgradeUnderAWrongKey, RemovesOnlyWhatRecoverVouchesFor) {
  const WrongKeyCase& c = GetParam();
  encrypted("old", c.text);
  // --lf is given in all cases so that the age file can be compared byte for byte with a text
  // worked out from c.text.
  std::vector<std::string> args = {"upgrade", "--lf", "-r", recipient_};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back("old");
  const ProgramResult result = belzanthor(args);
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_TRUE(result.err.starts_with(c.err)) << result.err;
  // An empty err is a prefix of any output, so for the silent cases it is this count of line ends
  // that shows nothing was said.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), c.err.empty() ? 0 : 1)
      << result.err;
  EXPECT_EQ(std::filesystem::exists(dir_ / "old"), c.old_kept);
  // The age file holds what the keys given make of the text, wrong or not.
  const std::string& keys = c.options.back();
  std::string made = c.text;
  // Encrypting under "key" and reading under another key leaves each byte XORed with both key
  // bytes. For "hey" that is 0x6b ^ 0x68 = 0x03, so 'a' (0x61) becomes 'b' (0x62) and a tab (0x09)
  // a line feed (0x0a). For "key" the two cancel and the text is unchanged.
  for (char& ch : made) ch = static_cast<char>(ch ^ 'k' ^ keys[0]);
  EXPECT_EQ(age_decrypt("old.age").out, made);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpgradeUnderAWrongKey,
    ::testing::Values(
        WrongKeyCase{"WrongKeyKept",
                     prose(),
                     {"--remove-old", "-k", "hey"},
                     1,
                     true,
                     "belzanthor: old: kept: recover finds 0x6b key \"k\" first, "},
        WrongKeyCase{
            "WrongKeyRemovedWithF", prose(), {"--remove-old", "-f", "-k", "hey"}, 0, false, ""},
        WrongKeyCase{"RightKeyRemoved", prose(), {"--remove-old", "-k", "key"}, 0, false, ""},
        WrongKeyCase{"ShortTextKept",
                     "kept safe",
                     {"--remove-old", "-k", "key"},
                     1,
                     true,
                     "belzanthor: old: kept: recover is unsure of the keys given, 0x6b key "
                     "\"k\", its first, "},
        WrongKeyCase{"WrongKeyWarnedWithoutRemoveOld",
                     prose(),
                     {"-k", "hey"},
                     0,
                     true,
                     "belzanthor: old: warning: recover finds 0x6b key \"k\" first, "}),
    [](const ::testing::TestParamInfo<WrongKeyCase>& param) { return param.param.name; });

// An age file whose name another program takes while the upgrade makes it
// (here while it reads its input from a pipe) is kept unless -f.
TEST_F(Upgrade, AFileThatTakesTheOutputsNameMeanwhileIsKeptUnlessForced) {
  encrypted("notes", "kept safe");
  // The output has a folder of its own, so that a file the program holds open there can be none
  // but the one it is making.
  std::filesystem::create_directory(dir_.path() / "out");
  for (const bool force : {false, true}) {
    // Clears the file left by the round before, since the name must be free when the program
    // starts. In the first round there is nothing to remove, which is no error.
    std::filesystem::remove(dir_ / "out/notes.age");
    std::vector<std::string> args = {"upgrade", "-k", "key", "-r", recipient_};
    if (force) args.push_back("-f");
    // upgrade refuses "-" as an input, but takes /dev/stdin as a named file; that lets the test
    // hold the input back through a pipe.
    args.insert(args.end(), {"-o", "out/notes.age", "/dev/stdin"});
    int in = -1;
    int err = -1;
    const pid_t run = start_program(dir_.path(), args, &err, "/dev/null", &in);
    ASSERT_GT(run, 0);
    // The order matters. Once the program holds its new file, the name is taken, and only then
    // does the input come. Taking the name earlier could meet the plain refusal at the start, and
    // sending the input earlier could let the program finish first.
    EXPECT_TRUE(eventually([&] { return files_held_in(run, dir_ / "out") == 1; }));
    write_bytes(dir_ / "out/notes.age", "an earlier file");
    // Closing the pipe gives the program its end of input; until then it would wait for more.
    EXPECT_TRUE(write_and_close(in, read_bytes(dir_ / "notes")));
    const std::string told =
        force ? ""
              : "belzanthor: out/notes.age: already exists; not overwritten (-f overwrites it)\n";
    std::string said;
    EXPECT_TRUE(eventually_says(err, told, &said)) << said;
    EXPECT_EQ(program_status(run), force ? 0 : 1);
    ::close(err);
    if (force) {
      EXPECT_EQ(age_decrypt("out/notes.age").out, "kept safe");
    } else {
      EXPECT_EQ(read_bytes(dir_ / "out/notes.age"), "an earlier file");
    }
  }
}

// A link that leads nowhere is a name taken, as gzip's exclusive create
// finds it; -f follows it, as it follows any link.
TEST_F(Upgrade, ADanglingLinkAtTheOutputIsRefusedUnlessForced) {
  encrypted("notes", "kept safe");
  // The target is relative, so it means dir_/elsewhere. std::filesystem::exists follows links and
  // calls this name free, so a check made that way would miss it.
  std::filesystem::create_symlink("elsewhere", dir_.path() / "notes.age");
  const ProgramResult refused = belzanthor({"upgrade", "-k", "key", "-r", recipient_, "notes"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "belzanthor: notes.age: already exists; not overwritten (-f overwrites it)\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "elsewhere"));
  const ProgramResult forced =
      belzanthor({"upgrade", "-f", "-k", "key", "-r", recipient_, "notes"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  // The link must still be a link: the age file is written to the place it points to and does not
  // replace it.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "notes.age"));
  EXPECT_EQ(age_decrypt("elsewhere").out, "kept safe");
}

TEST_F(Upgrade, RemoveOldKeepsTheOldFileWhenTheAgeFileCannotBeMade) {
  encrypted("notes", "stays");
  write_bytes(dir_ / "plain.txt", "not encrypted at all");
  const ProgramResult upgraded = belzanthor(
      {"upgrade", "-k", "key", "-r", recipient_, "--remove-old", "-O", "no-such-folder", "notes"});
  EXPECT_EQ(upgraded.status, 1);
  EXPECT_NE(upgraded.err.find("no-such-folder: cannot write into it (-O)"), std::string::npos)
      << upgraded.err;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "notes"));
  const ProgramResult plain =
      belzanthor({"upgrade", "-k", "key", "-r", recipient_, "--remove-old", "plain.txt"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(read_bytes(dir_ / "plain.txt"), "not encrypted at all");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "plain.txt.age"));
  // The second name gives notes a link count of two, hence the "1 other link" of the message. The
  // symbolic link is refused for what it is, before the links of its target matter.
  std::filesystem::create_hard_link(dir_ / "notes", dir_ / "other-name");
  std::filesystem::create_symlink("other-name", dir_ / "link");
  const std::pair<const char*, const char*> named[] = {
      {"notes", "belzanthor: notes: has 1 other link; not upgraded (-f removes this name only)\n"},
      {"link", "belzanthor: link: is a symbolic link; not upgraded (-f removes the link only)\n"}};
  for (const auto& [name, error] : named) {
    const ProgramResult refused =
        belzanthor({"upgrade", "-k", "key", "-r", recipient_, "--remove-old", name});
    EXPECT_EQ(refused.status, 1) << name;
    EXPECT_EQ(refused.err, error);
    EXPECT_TRUE(std::filesystem::exists(dir_ / name)) << name;
    EXPECT_FALSE(std::filesystem::exists(dir_ / (std::string(name) + ".age"))) << name;
  }
  // Both extra names must go before the last loop, or notes would be refused there for its other
  // link and never reach the check of the output.
  std::filesystem::remove(dir_ / "other-name");
  std::filesystem::remove(dir_ / "link");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  // --quiet stands for a run without -f. Unlike the refusal of links, this one does not give way
  // to -f.
  for (const char* force : {"--quiet", "-f"}) {
    const ProgramResult special = belzanthor(
        {"upgrade", "-k", "key", "-r", recipient_, "--remove-old", force, "fifo", "/dev/null"});
    EXPECT_EQ(special.status, 1) << force;
    // An ordinary open of a fifo for reading waits for a writer, and there is none here, so the
    // refusal has to come without such an open.
    EXPECT_EQ(special.err,
              "belzanthor: fifo: is not a regular file; not upgraded (--remove-old removes files "
              "only)\nbelzanthor: /dev/null: is not a regular file; not upgraded (--remove-old "
              "removes files only)\n")
        << force;
    EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "fifo")) << force;
    // Where the tests run as root, a removal of /dev/null would succeed, so the device itself is
    // checked.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null")) << force;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "fifo.age")) << force;
  }
  // Neither output leaves an age file that could be read later, so notes must stay even though its
  // text could be written out.
  for (const char* device : {"/dev/null", "-"}) {
    const ProgramResult discarded = belzanthor(
        {"upgrade", "-k", "key", "-r", recipient_, "--remove-old", "-o", device, "notes"});
    EXPECT_EQ(discarded.status, 1) << device;
    EXPECT_NE(discarded.err.find("notes: kept: "), std::string::npos) << discarded.err;
    EXPECT_TRUE(std::filesystem::exists(dir_ / "notes")) << device;
  }
}

// The outputs' rules of every command: a new age file takes its old
// file's permission bits, and a descriptor named by -o is written through
// in the mode it was opened with (a ">>" appends), never renamed over.
TEST_F(Upgrade, OutputsFollowTheRulesOfEveryCommandsOutputs) {
  encrypted("secret", "for one reader\r\n");
  ::chmod((dir_ / "secret").c_str(), 0600);
  const ProgramResult beside = belzanthor({"upgrade", "-k", "key", "-r", recipient_, "secret"});
  ASSERT_EQ(beside.status, 0) << beside.err;
  // 0600 is narrower than what a usual umask gives a new file, so these bits must have come from
  // the old file.
  EXPECT_EQ(std::filesystem::status(dir_ / "secret.age").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::remove(dir_ / "secret.age");

  write_bytes(dir_ / "log", "first\n");
  // bash -c takes the word after the script as $0, so the program's path is passed as an argument
  // and needs no quoting inside the script.
  const std::string upgrade = "\"$0\" upgrade -k key -r " + recipient_ + " -o /dev/stdout ";
  const ProgramResult appended =
      run_command({"/bin/bash", "-c", upgrade + "secret >>log", program_path()}, "", dir_.path());
  ASSERT_EQ(appended.status, 0) << appended.err;
  const std::string log = read_bytes(dir_ / "log");
  ASSERT_TRUE(log.starts_with("first\nage-encryption.org/v1\n")) << log.substr(0, 40);
  // "first\n" is 6 bytes; what follows them must be a whole age file. Its being there after the
  // old line shows that the log was neither cut nor replaced.
  write_bytes(dir_ / "appended.age", log.substr(6));
  EXPECT_EQ(age_decrypt("appended.age").out, "for one reader\r\n");

  // The log behind the descriptor is a regular file, yet output through /dev/stdout does not count
  // as a kept copy, so --remove-old leaves the old file and the run ends with 1.
  const ProgramResult kept = run_command(
      {"/bin/bash", "-c", upgrade + "--remove-old secret >>log", program_path()}, "", dir_.path());
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, "belzanthor: secret: kept: /dev/stdout is not a file that keeps the text\n");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "secret"));

  // Input and output are one file under two names, secret and /dev/stdout, so comparing the names
  // would not find it. Appending here would grow the file while it is being read.
  const ProgramResult itself = run_command(
      {"/bin/bash", "-c", upgrade + "secret >>secret", program_path()}, "", dir_.path());
  EXPECT_EQ(itself.status, 1);
  EXPECT_EQ(itself.err, "belzanthor: secret: is the output too\n");
}

// One dialogue: the bytes typed and what must come of them. Exactly one of passphrase and error is
// in play: without a passphrase the error must be told, with one the error must stay empty.
struct PassphraseCase {
  const char* what;
  std::string typed;  // both answers, as the terminal sends their bytes
  bool ends;          // the terminal goes after the last byte
  bool asked_twice;
  std::optional<std::string> passphrase;
  const char* error;  // when there is none
};

// Some strings are split because a hex escape takes in all hex digits after it: "\x7f" followed by
// c in one literal would be a single escape. In the second case 0x7f takes back the two bytes of
// the character before it and 0x08 the three of another, so both answers come out as "abc".
const PassphraseCase kPassphraseCases[] = {
    {"Enter ends each answer", "horse\rhorse\n", false, true, "horse", ""},
    {"Backspace takes back a whole UTF-8 character",
     "ab\xc3\xa9\x7f"
     "c\rab\xe2\x82\xac\x08"
     "c\r",
     false, true, "abc", ""},
    {"Ctrl-U takes back the line", "wrong\x15right\rright\r", false, true, "right", ""},
    {"control characters are not taken",
     "a\x01\tb\ra\x1b"
     "b\r",
     false, true, "ab", ""},
    {"the two differ", "one\rtwo\r", false, true, std::nullopt, "the passphrases do not match"},
    {"an empty answer", "\r", false, false, std::nullopt, "an empty passphrase protects nothing"},
    {"Ctrl-D on an empty answer", "\x04", false, false, std::nullopt, "no passphrase given"},
    {"Ctrl-D on an empty confirmation", "secret\r\x04", false, true, std::nullopt,
     "no passphrase given"},
    {"the terminal goes before the confirmation", "secret\r", true, true, std::nullopt,
     "no passphrase given"},
};

TEST(AskPassphrase, TakesTwoEqualAnswersAndShowsNoneOfThem) {
  for (const PassphraseCase& c : kPassphraseCases) {
    cli::ScriptedPrompt prompt({}, c.typed, c.ends);
    std::string error;
    EXPECT_EQ(cli::ask_passphrase(prompt, &error), c.passphrase) << c.what;
    EXPECT_EQ(error, c.passphrase ? "" : c.error) << c.what;
    // All bytes of the script must have been read; bytes left over would mean that an answer ended
    // too early.
    EXPECT_TRUE(prompt.used_up()) << c.what;
    // Each question is followed by a line end and nothing else, so neither the characters typed
    // nor their number can be seen.
    EXPECT_EQ(prompt.shown,
              std::string("Enter passphrase: \n") + (c.asked_twice ? "Confirm passphrase: \n" : ""))
        << c.what;
  }
}

TEST(AskPassphrase, KeepsAtMostAThousandAndTwentyFourBytes) {
  const std::string typed(1500, 'p');
  cli::ScriptedPrompt prompt({}, typed + "\r" + typed + "\r");
  std::string error;
  // The 476 bytes past the limit are dropped up to the Enter. If they were left for the
  // confirmation, the two answers would differ and there would be no passphrase.
  EXPECT_EQ(cli::ask_passphrase(prompt, &error), std::string(1024, 'p')) << error;
}

// upgrade -p run in this process, its terminal a script: scrypt at age's
// own work factor unless --work-factor says otherwise.
TEST(UpgradePassphrase, UsesAgesWorkFactorUnlessTold) {
  TempDir dir;
  write_bytes(dir / "plain", "text");
  ASSERT_EQ(run_program({"encrypt", "-k", "key", "-o", "notes", "plain"}, "", dir.path()).status,
            0);
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, " 18\n"}, {{"--work-factor", "11"}, " 11\n"}};
  for (const auto& [options, stanza_end] : cases) {
    cli::Io io;
    io.in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Both outputs share one descriptor, so it is closed once below.
    io.out = io.err =
        ::open((dir / "said").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Each call makes a new script with both answers in it, so the two rounds do not share a
    // half-read one.
    io.open_prompt = [](std::string*) -> std::unique_ptr<terminal::Prompt> {
      return std::make_unique<cli::ScriptedPrompt>(std::deque<std::optional<std::string>>{},
                                                   "tiger\rtiger\r");
    };
    // -f lets the second round write over the notes.age of the first.
    std::vector<std::string> words = {"upgrade", "-q", "-f", "-k", "key", "-p"};
    words.insert(words.end(), options.begin(), options.end());
    // The command runs in the test's own process and working directory, not in dir, so the file
    // needs its full path.
    words.push_back(dir / "notes");
    EXPECT_EQ(cli::run_command_line(words, io), 0) << read_bytes(dir / "said");
    ::close(io.in);
    ::close(io.out);
    const std::string age_file = read_bytes(dir / "notes.age");
    // The scrypt line of an age header ends in the work factor, so its last four characters are "
    // 18\n" or " 11\n". Without such a line find gives npos, adding 1 makes it 0, and the end of
    // the first header line is compared instead, which fails.
    const std::size_t line_end = age_file.find('\n', age_file.find("\n-> scrypt ") + 1);
    ASSERT_NE(line_end, std::string::npos) << age_file;
    EXPECT_EQ(age_file.substr(line_end - 3, 4), stanza_end) << age_file.substr(0, line_end);
  }
}

// upgrade run in this process with standard output a terminal: a binary
// age file is refused there, as age refuses it, the armor is not; and no
// output may be its own input.
TEST_F(Upgrade, WritesNoBinaryToATerminalAndNoFileOverItself) {
  encrypted("notes", "shown\r\n");
  const std::string notes = dir_ / "notes";
  const std::string old_bytes = read_bytes(notes);
  // Each error is written without the program's name and the line end, which are added at the
  // comparison; an empty one means that nothing may be said.
  const struct {
    std::vector<std::string> options;
    int status;
    std::string error;
    const char* shown;
  } cases[] = {
      {{"-o", "-"}, 1, notes + ": an age file is not for a terminal (use -a, or -o FILE)", ""},
      {{"-o", "-", "-a"}, 0, "", "-----BEGIN AGE ENCRYPTED FILE-----\n"},
      {{"-o", notes}, 1, notes + ": is its own output " + notes, ""},
  };
  for (const auto& c : cases) {
    cli::Io io;
    // A plain file takes what the terminal would show. It is cut to nothing for each case, as
    // "said" is, so no case sees the output of the one before.
    io.out = ::open((dir_ / "shown").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    io.err = ::open((dir_ / "said").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // The descriptor is a file, so the flag is what makes the command treat it as a terminal.
    io.out_is_terminal = true;
    std::vector<std::string> words = {"upgrade", "-q", "-k", "key", "-r", recipient_};
    words.insert(words.end(), c.options.begin(), c.options.end());
    words.push_back(notes);
    EXPECT_EQ(cli::run_command_line(words, io), c.status) << c.error;
    ::close(io.out);
    ::close(io.err);
    EXPECT_EQ(read_bytes(dir_ / "said"), c.error.empty() ? "" : "belzanthor: " + c.error + "\n");
    EXPECT_TRUE(read_bytes(dir_ / "shown").starts_with(c.shown)) << c.error;
    // Matters most for the last case, where the old file is named as the output as well: the
    // refusal must come before it is opened for writing.
    EXPECT_EQ(read_bytes(notes), old_bytes) << "the old file stays";
  }
}

// The error stands without the program's name before it and without what a test expects after it,
// which differs between the two tests below.
struct UsageCase {
  std::vector<std::string> args;
  const char* error;
};

TEST(UpgradeUsage, RefusesWhatCannotWork) {
  TempDir dir;
  // The folder is empty and "age1x" is no real recipient, so these complaints must come from the
  // command line alone, before a file is opened or a recipient is parsed.
  const UsageCase cases[] = {
      {{"upgrade", "-k", "k", "f"}, "upgrade needs -r RECIPIENT, -R FILE or -p"},
      {{"upgrade", "-k", "k", "-p", "-r", "age1x", "f"}, "-p cannot go with -r or -R"},
      {{"upgrade", "-k", "k", "-p"}, "upgrade: no file given"},
      {{"upgrade", "-k", "k", "-p", "-"}, "upgrade reads named files, not standard input"},
      {{"upgrade", "-k", "k", "-p", "-o", "x", "f", "g"},
       "-o takes one file; several need -O DIR or none"},
      {{"upgrade", "-k", "k", "-r", "age1x", "--work-factor", "12", "f"},
       "--work-factor goes with -p"},
      {{"upgrade", "-k", "k", "-p", "--work-factor", "23", "f"},
       "bad argument for --work-factor: 23"},
      {{"upgrade", "-k", "k", "-p", "-S", "", "f"}, "bad argument for -S: "},
      {{"encrypt", "-k", "k", "-r", "age1x", "f"}, "unknown option -r for encrypt"},
  };
  for (const UsageCase& c : cases) {
    const ProgramResult result = run_program(c.args, "", dir.path());
    // A command that cannot work ends with 2, a file that could not be upgraded with 1.
    EXPECT_EQ(result.status, 2) << c.error;
    EXPECT_EQ(result.err, std::string("belzanthor: ") + c.error + " (see belzanthor --help)\n");
  }
}

TEST(UpgradeUsage, TellsWhatIsWrongWithTheReaders) {
  TempDir dir;
  // The input exists here, so the error can only be about the readers.
  write_bytes(dir / "f", "");
  write_bytes(dir / "readers", "# none here\n");
  const UsageCase cases[] = {
      {{"upgrade", "-k", "k", "-p", "f"},
       "-p asks the passphrase on the terminal, and there is none"},
      {{"upgrade", "-k", "k", "-r", "ssh-ed25519", "f"},
       "-r ssh-ed25519: SSH keys are not supported as recipients (give an age1... key)"},
      {{"upgrade", "-k", "k", "-R", "readers", "f"}, "readers: no recipients found"},
      {{"upgrade", "-k", "k", "-R", "nowhere", "f"},
       "nowhere: cannot open: No such file or directory"},
  };
  for (const UsageCase& c : cases) {
    const ProgramResult result = run_program(c.args, "", dir.path());
    EXPECT_EQ(result.status, 2) << c.error;
    // The options themselves are well formed, so the status is still 2 but the pointer to --help
    // is left out.
    EXPECT_EQ(result.err, std::string("belzanthor: ") + c.error + "\n");
  }
}

}  // namespace
}  // namespace belz::testing
