// A hint to fetch memory that will be read or written soon, so that many
// waits for memory overlap instead of coming one after another.
#pragma once

namespace segmerge {

inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

}  // namespace segmerge
