# A 32-bit x86 build with Debian's cross compiler (g++-i686-linux-gnu) and
# the i386 libraries of the multiarch system (dpkg --add-architecture i386;
# apt-get install libsodium-dev:i386, and libgtest-dev:i386 libgmock-dev:i386
# for the tests). An x86-64 system runs its programs itself, so no emulator
# is named and the tests run as they are.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(BELZ_TRIPLET i686-linux-gnu)
set(BELZ_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
