// Runs the built program with arguments, standard input from bytes and the
// current folder given, and gives what it left: exit status, standard
// output, standard error.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace belz::testing {

struct ProgramResult {
  int status = -1;  // the exit status, or 128 plus the signal that ended it
  std::string out;
  std::string err;
};

ProgramResult run_program(const std::vector<std::string>& args, const std::string& input,
                          const std::filesystem::path& folder);

// The same with descriptor `closed` (0, 1 or 2) closed from the start and
// no standard input else. A program that has not ended within a generous
// bound is killed: its status is then -2.
ProgramResult run_program_closing(const std::vector<std::string>& args, int closed,
                                  const std::filesystem::path& folder);

// The same with standard output opened on out_path (/dev/full, say).
ProgramResult run_program_writing_to(const std::vector<std::string>& args, const std::string& input,
                                     const std::string& out_path,
                                     const std::filesystem::path& folder);

// The same with standard output a pipe whose reader has gone before the
// program starts: its first write there finds the pipe broken. Started with
// SIGPIPE ignored when told, as some callers start their children; with the
// default otherwise, whatever the test run's own.
ProgramResult run_program_into_broken_pipe(const std::vector<std::string>& args,
                                           const std::string& input,
                                           const std::filesystem::path& folder,
                                           bool pipe_signal_ignored = false);

// The same as run_program for any program: words[0] is its path.
ProgramResult run_command(std::vector<std::string> words, const std::string& input,
                          const std::filesystem::path& folder);

// Starts the program on the words in the folder without waiting for it:
// standard output /dev/null, standard error into a pipe whose reading end
// goes to *err when given, else into the file err_file, and standard input
// a pipe whose writing end goes to *in when given, else /dev/null. Its
// pid, or -1.
pid_t start_program(const std::filesystem::path& folder, const std::vector<std::string>& args,
                    int* err = nullptr, const std::string& err_file = "/dev/null",
                    int* in = nullptr);

// How many files in the folder (named there, or unnamed ones being made
// there) the started program holds open.
int files_held_in(pid_t pid, const std::filesystem::path& folder);

// Writes the bytes into the pipe and closes it; false when not all went.
bool write_and_close(int fd, const std::string& bytes);

// The exit status of a started program, or 128 plus the signal that ended
// it, waited for up to a generous bound; past it the program is killed and
// the status is -2.
int program_status(pid_t pid);

// Reads what the program writes into the pipe err until all it has said is
// `wanted`, up to a generous bound; false, with what it said in *said, past
// it.
bool eventually_says(int err, const std::string& wanted, std::string* said);

}  // namespace belz::testing
