# One place for the warning flags: every target of the project calls this.
# Warnings stop the build only where asked (BELZ_WERROR), so that a user's
# newer compiler or another processor never stops it. A build that asks
# for the tests (BELZ_TESTS=ON) is a developer's, and has it on unless told.
if(BELZ_TESTS STREQUAL "ON")
  set(BELZ_WERROR_DEFAULT ON)
else()
  set(BELZ_WERROR_DEFAULT OFF)
endif()
option(BELZ_WERROR "Treat warnings as errors (the developers' and CI's builds)" ${BELZ_WERROR_DEFAULT})
function(belz_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast $<$<BOOL:${BELZ_WERROR}>:-Werror>
    # GCC 12 at -O3 reports a false overlap inside libstdc++'s string
    # concatenation ("x" + std::to_string(n)); GCC bug 105329.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
endfunction()
