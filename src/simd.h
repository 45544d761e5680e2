// The vector instructions that every processor of a kind has, where the
// compiler offers them: SSE2 on x86-64, NEON on little-endian aarch64. Code
// that uses them keeps a plain path for every other processor, and the tests
// hold the two to the same answers.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define SEGMERGE_SSE2 1
#elif defined(__aarch64__) && defined(__ARM_NEON) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define SEGMERGE_NEON 1
#endif

// The compiler's own intrinsics, such as its wide multiply.
#if defined(_MSC_VER)
#include <intrin.h>
#endif
