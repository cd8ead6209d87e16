// The instruction sets this build can compile for: TEMP_X86 where x86-64
// vector code may be compiled inside target attributes and chosen at run
// time, and TEMP_AVX512_EMULATED where a test build runs the AVX-512 path on
// SIMDe instead.  Uses nothing of the program.

#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TEMP_X86 1
#include <immintrin.h>
#ifndef TEMP_AVX512_EMULATED
#define TEMP_AVX512_EMULATED 0
#endif
#else
#define TEMP_X86 0
#endif
