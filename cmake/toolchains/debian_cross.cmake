# What the Debian cross builds share: the compilers named by their triplet,
# and pkg-config and find_package kept to the target's multiarch libraries,
# so that no library of the build machine is linked by mistake.
set(CMAKE_C_COMPILER ${BELZ_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BELZ_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${BELZ_MULTIARCH})
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${BELZ_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
