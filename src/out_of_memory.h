// How memory running out reaches the top of the run: as std::bad_alloc,
// from operator new and from the large arrays alike, caught in one place;
// and how a size reckoned from the input that no memory could hold becomes
// the same.
//
// A throw needs memory of its own, for the exception object. The C++ runtime
// keeps an emergency buffer for that, but sets it aside as the process
// starts, and when the address space is nearly full even that could not be
// had: a throw would then end the process with std::terminate and no word.
// So the run first holds a small reserve of its own; when memory runs out,
// the reserve is given back just before the throw, which then finds room.
#pragma once

#include <cstddef>
#include <cstdint>

namespace segmerge {

// Holds the reserve and makes running out in operator new ThrowOutOfMemory,
// for as long as it lives; one at a time. held() is false when even the
// reserve could not be had: then nothing can be thrown, and the caller must
// report memory running out without a throw.
class OutOfMemoryReserve {
 public:
  OutOfMemoryReserve();
  OutOfMemoryReserve(const OutOfMemoryReserve&) = delete;
  OutOfMemoryReserve& operator=(const OutOfMemoryReserve&) = delete;
  ~OutOfMemoryReserve();

  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// Gives the reserve back, if one is held, and throws std::bad_alloc.
[[noreturn]] void ThrowOutOfMemory();

// Sizes reckoned from the input: counts of lines, lengths of names and
// labels, and their sums and products, which a crafted directory can make as
// large as it likes. They are reckoned in 64 bits on every host, and a sum or
// product past 2^64 - 1 stays there instead of wrapping round to a small
// size; MemorySize then turns such a size into one to allocate, or ends the
// run as memory running out. A 32-bit host's size_t is never used to reckon
// them.
inline uint64_t AddSizes(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
inline uint64_t MulSizes(uint64_t a, uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}
// The bytes of `count` items of `each` bytes, as a size to allocate; throws
// as memory running out (ThrowOutOfMemory) when no object of this host can be
// so large: past PTRDIFF_MAX, which no allocator hands out.
inline size_t MemorySize(uint64_t count, size_t each = 1) {
  const uint64_t bytes = MulSizes(count, each);
  if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) ThrowOutOfMemory();
  return static_cast<size_t>(bytes);
}

}  // namespace segmerge
