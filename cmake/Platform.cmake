# What the target system is: the processor, for the x86 vector files.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(BELZ_X86_64 ON)
else()
  set(BELZ_X86_64 OFF)
endif()

# The Linux calls where the system has every one of them, unless the POSIX
# paths that macOS and the BSDs build are asked for, so that those are
# built and tested here too. /proc is looked for when the program runs.
option(BELZ_POSIX_ONLY "Build the POSIX paths in place of the Linux-only calls" OFF)
set(BELZ_LINUX_CALLS OFF)
if(NOT BELZ_POSIX_ONLY)
  include(CheckCXXSymbolExists)
  set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
  set(BELZ_LINUX_CALLS ON)
  foreach(call "epoll_create1;sys/epoll.h" "eventfd;sys/eventfd.h" "sync_file_range;fcntl.h"
               "syncfs;unistd.h" "pipe2;unistd.h" "O_TMPFILE;fcntl.h" "AT_EMPTY_PATH;fcntl.h"
               "renameat2;stdio.h" "RENAME_NOREPLACE;stdio.h")
    list(GET call 0 symbol)
    list(GET call 1 header)
    check_cxx_symbol_exists(${symbol} ${header} BELZ_HAS_${symbol})
    if(NOT BELZ_HAS_${symbol})
      set(BELZ_LINUX_CALLS OFF)
    endif()
  endforeach()
  unset(CMAKE_REQUIRED_DEFINITIONS)
endif()
