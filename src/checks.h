// The rules that the fast paths trust, checked: a broken one ends in an
// InternalFailure, which names it, rather than in a read past memory or a
// loop without end. Where a check would cost something on every line, it is
// made only in a checked build (SEGMERGE_CHECKED, which the sanitizer preset
// sets), since the sanitizers cannot see into memory of the run's own making.
#pragma once

#include <stdexcept>

namespace segmerge {

// A rule of segmerge's own code was broken: a fault of the program, never of
// its input.
class InternalFailure : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

#if defined(SEGMERGE_CHECKED) && SEGMERGE_CHECKED
inline constexpr bool kChecked = true;
#else
inline constexpr bool kChecked = false;
#endif

// Throws InternalFailure(rule) when `holds` is false, in a checked build.
inline void CheckRule(bool holds, const char* rule) {
  if (kChecked && !holds) [[unlikely]]
    throw InternalFailure(rule);
}

}  // namespace segmerge
