#include "out_of_memory.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace segmerge {

namespace {

// Room for a few of the runtime's exception objects with their headers: a
// bad_alloc takes a few hundred bytes.
constexpr size_t kReserveBytes = 16 << 10;

// Held only by the command line; a library call in any thread finds none.
std::atomic<void*> reserve = nullptr;

void GiveBackReserve() { std::free(reserve.exchange(nullptr)); }

}  // namespace

OutOfMemoryReserve::OutOfMemoryReserve() {
  // From malloc itself, the heap of operator new and of the runtime's
  // exceptions: the nothrow operator new would itself throw, and cannot.
  reserve = std::malloc(kReserveBytes);
  held_ = reserve.load() != nullptr;
  if (held_) std::set_new_handler(ThrowOutOfMemory);
}

OutOfMemoryReserve::~OutOfMemoryReserve() {
  std::set_new_handler(nullptr);
  GiveBackReserve();
}

void ThrowOutOfMemory() {
  // Back in the heap, where the throw's own allocation finds it.
  GiveBackReserve();
  throw std::bad_alloc();
}

}  // namespace segmerge
