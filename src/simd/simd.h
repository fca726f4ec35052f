// The vector instruction sets the block loops of the files and cipher rooms
// are written for. Every loop has a plain version, built everywhere; on
// x86-64 it also has an SSE2 version (every x86-64 processor has SSE2),
// most have an AVX2 version, run only where the processor has AVX2, and
// the loops that drop or insert bytes have an AVX-512 version, run only
// where the processor has AVX-512 with its byte compression (VBMI2). Each
// set holds the ones before it: a loop without a version for a set runs
// its best version below it. The loops take the set to use as an argument,
// the fastest one here by default, so that tests can hold every set this
// processor runs to the same results.
#pragma once

#include <span>
#include <string_view>

namespace belz::simd {

enum class Simd { plain, sse2, avx2, avx512 };

// Every set this processor can run, plain first and the fastest last.
std::span<const Simd> simd_here();
// The last of simd_here(), found once.
Simd best_simd();
std::string_view simd_name(Simd simd);

}  // namespace belz::simd
