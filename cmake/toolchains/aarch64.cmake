# A 64-bit ARM build with Debian's cross compiler (g++-aarch64-linux-gnu) and
# the arm64 libraries of the multiarch system (dpkg --add-architecture
# arm64; apt-get install libsodium-dev:arm64 libstdc++6:arm64, and
# libgtest-dev:arm64 libgmock-dev:arm64 for the tests). Its programs, the text model's
# generator and the tests among them, run under qemu-aarch64 (Debian's
# qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BELZ_TRIPLET aarch64-linux-gnu)
set(BELZ_MULTIARCH aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
find_program(BELZ_QEMU qemu-aarch64)
if(BELZ_QEMU)
    # The programs load the arm64 C and C++ libraries of the multiarch system
  # (libc6:arm64, libstdc++6:arm64): the ones under the cross compiler's
  # own folder, which -L would pick, hang qemu 7.2 at a thread's start.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BELZ_QEMU})
endif()
