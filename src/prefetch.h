// A hint to fetch memory that will be read or written soon, so that many
// waits for memory overlap instead of coming one after another.
#pragma once

#if defined(_MSC_VER)
#include <intrin.h>  // _mm_prefetch
#endif

namespace segmerge {

inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#elif defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
  _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#else
  (void)p;
#endif
}

}  // namespace segmerge
