// The modes the program changes while it runs, on a pseudo-terminal of the
// test's own that plays the terminal: it asks how the terminal was found,
// never waits for the answer, and gives back each mode as the answer told,
// or as usual when none came; kitty's keyboard protocol is pushed on the
// alternate screen and popped before it goes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/tmux.h"

namespace belz::testing {
namespace {

// How the terminal answers the program's mode queries, and what the
// program's last bytes hold then, and do not.
struct ModesCase {
  const char* name;
  std::string_view answers;
  std::vector<std::string_view> given_back;
  std::vector<std::string_view> not_given_back;
};

void PrintTo(const ModesCase& c, std::ostream* out) { *out << c.name; }

class ModesOnAPty : public ::testing::TestWithParam<ModesCase> {};

TEST_P(ModesOnAPty, AreGivenBackAsFound) {
  int master = -1;
  const pid_t pid = start_on_pty(80, 25, &master);
  ASSERT_GT(pid, 0);
  std::string output;
  auto read_until = [&](std::string_view text) {
    return read_pty_until(master, output, [&] { return output.find(text) != std::string::npos; });
  };
  // The menu comes without an answer: nothing waits for one.
  EXPECT_TRUE(read_until("Coice:")) << output;
  const std::size_t queries = output.find("\x1b[?25$p\x1b[?7$p\x1b[?1$p\x1b[?66$p");
  const std::size_t alternate = output.find("\x1b[?1049h");
  EXPECT_LT(queries, alternate) << "asked before the take-over changes them";
  EXPECT_NE(output.find("\x1b[>1u", alternate), std::string::npos) << output;
  const std::string answers(GetParam().answers);
  ASSERT_EQ(::write(master, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  const int status = quit_on_pty(master, pid, &output);
  EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << output;
  const std::size_t main_screen = output.find("\x1b[?1049l");
  const std::size_t popped = output.find("\x1b[<u");
  EXPECT_LT(popped, main_screen) << output;
  for (std::string_view bytes : GetParam().given_back) {
    EXPECT_NE(output.find(bytes), std::string::npos) << GetParam().name << ": " << bytes;
  }
  for (std::string_view bytes : GetParam().not_given_back) {
    EXPECT_EQ(output.find(bytes), std::string::npos) << GetParam().name << ": " << bytes;
  }
  ::close(master);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ModesOnAPty,
    ::testing::Values(
        ModesCase{"None", "", {"\x1b[?25h", "\x1b[?7h", "\x1b[?1l", "\x1b>"}, {"\x1b[?7l"}},
        ModesCase{"AllAsUsual",
                  "\x1b[?25;1$y\x1b[?7;1$y\x1b[?1;2$y\x1b[?66;2$y",
                  {"\x1b[?25h", "\x1b[?7h", "\x1b[?1l", "\x1b>"},
                  {}},
        ModesCase{"WrapOffCursorKeysOn",
                  "\x1b[?7;2$y\x1b[?1;1$y",
                  {"\x1b[?25h", "\x1b[?7l", "\x1b[?1h", "\x1b>"},
                  {"\x1b[?7h", "\x1b[?1l"}},
        ModesCase{"KeypadOnCursorHiddenForGood",
                  "\x1b[?66;1$y\x1b[?25;4$y",
                  {"\x1b[?25l", "\x1b[?7h", "\x1b[?1l", "\x1b="},
                  {"\x1b[?25h", "\x1b>"}},
        ModesCase{
            "UnknownModesAsUsual", "\x1b[?7;0$y\x1b[?66;0$y", {"\x1b[?7h", "\x1b>"}, {"\x1b[?7l"}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace belz::testing
