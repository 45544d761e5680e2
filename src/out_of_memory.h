// How memory running out reaches the top of the run: as std::bad_alloc,
// from operator new and from the large arrays alike, caught in one place.
//
// A throw needs memory of its own, for the exception object. The C++ runtime
// keeps an emergency buffer for that, but sets it aside as the process
// starts, and when the address space is nearly full even that could not be
// had: a throw would then end the process with std::terminate and no word.
// So the run first holds a small reserve of its own; when memory runs out,
// the reserve is given back just before the throw, which then finds room.
#pragma once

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

}  // namespace segmerge
