// Hints to the memory system: fetch what will be read soon, so that many
// waits for memory overlap instead of coming one after another; and write
// what will not be read again soon past the caches, so that it does not push
// out what will.
#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#endif

namespace segmerge {

inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// Stores `value` at `p` without bringing its cache line in. Only for memory
// this thread reads again much later: the store is then seen like any other.
inline void StoreStreaming(uint32_t* p, uint32_t value) {
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
  _mm_stream_si32(reinterpret_cast<int*>(p), static_cast<int>(value));
#else
  *p = value;
#endif
}

}  // namespace segmerge
