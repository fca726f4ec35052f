// Where one run's output goes: a file, written safely, or a descriptor
// already open (standard output), written straight.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/run_plan.h"
#include "files/status.h"
#include "files/writer.h"

namespace belz::cli {

// A run's output, as the engine makes and commits it (engine/run_plan.h).
using Output = engine::BlockSink;

// The descriptor a path names rather than a file: /dev/stdin, /dev/stdout,
// /dev/stderr, /dev/fd/N, and /proc/self/fd/N where the system has /proc
// (platform::descriptor_folders()). nullopt for any other path.
std::optional<int> descriptor_named(const std::string& path);
inline bool names_a_descriptor(const std::string& path) {
  return descriptor_named(path).has_value();
}

// Whether writing to path would replace a file that is there: a regular
// file (through its links), or a symbolic link that leads nowhere (the
// name is taken, as gzip's exclusive create finds it), but not a
// descriptor's path, a device or a FIFO, which are written straight, nor a
// name with nothing there yet.
bool replaces_a_file(const std::string& path);

// Where a run's output goes for -o PATH: "-" is standard output (fd
// standard_output, written straight); a path that names a descriptor of
// the program's (/dev/stdout) is written through a copy of it, so in the
// mode it was opened with (a ">>" appends) and never renamed over, as
// openssl and age write it, and refused when it is not open for writing or
// is a terminal, as a file's text must not reach a screen raw; any other
// path is a file through the safe writer, made with the options: an output
// destroyed before commit leaves nothing behind and any earlier file as it
// was.
engine::RunOutput output_for(const std::string& path, int standard_output,
                             const files::WriteOptions& options);

}  // namespace belz::cli
