// A growing array of plain values, for the lists of a run that reach
// megabytes by doubling: a file's paths, labels and entries. It grows with
// realloc, which a C library can do by moving pages rather than bytes (glibc
// remaps a large block): no copy, and no page touched anew for what the
// array already holds. A std::vector copies everything onto fresh pages each
// time, which costs a page fault for every page of every size it passes
// through. Its pages are made resident a window ahead of the values written
// (host::Prefault), one call for many pages where each page's first touch
// would cost a fault. When there is no memory, growing throws
// std::bad_alloc, as operator new does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "host.h"
#include "out_of_memory.h"

namespace segmerge {

// How far ahead of an array's writes its pages are made resident, a window
// at a time, where it is written from front to back: its last window is
// resident, written or not.
inline constexpr size_t kPrefaultAhead = size_t{64} << 10;

// Room for `count` items in `items`, made resident at once, for items about
// to be written whole.
template <typename T>
void ReserveWhole(std::vector<T>& items, size_t count) {
  items.reserve(count);
  host::Prefault(items.data(), count * sizeof(T));
}

template <typename T>
class GrowArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static_assert(alignof(T) <= alignof(std::max_align_t), "realloc aligns no further");

 public:
  GrowArray() = default;
  GrowArray(GrowArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        ready_(std::exchange(other.ready_, 0)) {}
  GrowArray& operator=(GrowArray&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(ready_, other.ready_);
    return *this;
  }
  ~GrowArray() { std::free(data_); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  void push_back(const T& value) {
    if (size_ == ready_) [[unlikely]]
      Ready(size_ + 1);
    data_[size_++] = value;
  }
  // Grows by `count` values, not yet written, and returns where they start.
  T* Extend(size_t count) {
    T* const at = Room(count);
    size_ += count;
    return at;
  }
  // Room for `count` values past the last, not yet written and not yet in
  // the array: where an Extend(count) that follows will put them.
  T* Room(size_t count) {
    if (ready_ - size_ < count) Ready(AddSizes(size_, count));
    return data_ + size_;
  }
  // Room for `count` values in all, their bytes not yet written.
  void reserve(size_t count) {
    if (count > capacity_) Reallocate(count);
  }

  // Gives back the room past the values, once no more will come.
  void Fit() {
    if (size_ != 0 && size_ < capacity_) Reallocate(size_);
  }

  // Gives back the pages of the room past the values, but for the `keep`
  // values after them: pages made resident ahead of writes that did not
  // come. The room stays; what it held past the kept values is gone.
  void Settle(size_t keep = 0) {
    const size_t kept = std::min(capacity_ - size_, keep);
    host::Discard(data_ + size_ + kept, (capacity_ - size_ - kept) * sizeof(T));
    ready_ = size_;
  }

  // The values as `recode` maps them, into an array of U in the same memory,
  // which gives back what the smaller values leave over: where a copy would
  // take fresh pages for them all while these are still held.
  template <typename U, typename Recode>
  GrowArray<U> Recoded(Recode recode) && {
    static_assert(sizeof(U) <= sizeof(T) && alignof(U) <= alignof(T));
    // Value i goes over bytes that only values 0 to i held, each read already.
    char* const bytes = reinterpret_cast<char*>(data_);
    for (size_t i = 0; i < size_; ++i) {
      T value;
      std::memcpy(&value, bytes + i * sizeof(T), sizeof(T));
      const U code = recode(value);
      std::memcpy(bytes + i * sizeof(U), &code, sizeof(U));
    }
    GrowArray<U> out;
    out.data_ = reinterpret_cast<U*>(std::exchange(data_, nullptr));
    out.size_ = std::exchange(size_, 0);
    out.capacity_ = std::exchange(capacity_, 0) * sizeof(T) / sizeof(U);
    ready_ = 0;
    out.Fit();
    return out;
  }

 private:
  // Room for `needed` values, with the pages of kPrefaultAhead bytes
  // past the last value resident, or as far as the room goes.
  void Ready(uint64_t needed) {
    if (needed > capacity_) Grow(needed);
    const uint64_t ahead = std::max<uint64_t>(needed, size_ + kPrefaultAhead / sizeof(T));
    ready_ = static_cast<size_t>(std::min<uint64_t>(capacity_, ahead));
    host::Prefault(data_ + size_, (ready_ - size_) * sizeof(T));
  }
  void Grow(uint64_t needed) {
    Reallocate(std::max({needed, MulSizes(capacity_, 2), uint64_t{16}}));
  }
  void Reallocate(uint64_t count) {
    void* const moved = std::realloc(data_, MemorySize(count, sizeof(T)));
    if (moved == nullptr) ThrowOutOfMemory();
    data_ = static_cast<T*>(moved);
    capacity_ = static_cast<size_t>(count);
    ready_ = size_;  // a copy's room past the values is touched by nothing yet
  }

  template <typename>
  friend class GrowArray;

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t ready_ = 0;  // values up to here are written with no call: room, and resident
};

}  // namespace segmerge
