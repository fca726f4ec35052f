# What the target system is: the processor, for the x86 vector files.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(BELZ_X86_64 ON)
else()
  set(BELZ_X86_64 OFF)
endif()

# The Linux calls where the system is Linux, unless the POSIX paths that
# macOS and the BSDs build are asked for, so that those are built and
# tested here too.
option(BELZ_POSIX_ONLY "Build the POSIX paths in place of the Linux-only calls" OFF)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT BELZ_POSIX_ONLY)
  set(BELZ_LINUX_CALLS ON)
else()
  set(BELZ_LINUX_CALLS OFF)
endif()
