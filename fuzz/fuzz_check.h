// What every fuzz target uses to state an invariant: a broken one is printed
// with its place and ends the run, so that libFuzzer keeps the input that
// broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

#define BELZ_FUZZ_CHECK(condition)                                                           \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)
