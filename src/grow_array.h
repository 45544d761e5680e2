// A growing array of plain values, for the lists of a run that reach
// megabytes by doubling: a file's paths, labels and entries. It grows with
// realloc, which a C library can do by moving pages rather than bytes (glibc
// remaps a large block): no copy, and no page touched anew for what the
// array already holds. A std::vector copies everything onto fresh pages each
// time, which costs a page fault for every page of every size it passes
// through. When there is no memory, growing throws std::bad_alloc, as
// operator new does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "out_of_memory.h"

namespace segmerge {

template <typename T>
class GrowArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static_assert(alignof(T) <= alignof(std::max_align_t), "realloc aligns no further");

 public:
  GrowArray() = default;
  GrowArray(GrowArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  GrowArray& operator=(GrowArray&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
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
    if (size_ == capacity_) [[unlikely]]
      Grow(size_ + 1);
    data_[size_++] = value;
  }
  // Grows by `count` values, not yet written, and returns where they start.
  T* Extend(size_t count) {
    if (capacity_ - size_ < count) Grow(AddSizes(size_, count));
    T* const at = data_ + size_;
    size_ += count;
    return at;
  }
  // Room for `count` values in all, their bytes not yet written.
  void reserve(size_t count) {
    if (count > capacity_) Reallocate(count);
  }

 private:
  void Grow(uint64_t needed) {
    Reallocate(std::max({needed, MulSizes(capacity_, 2), uint64_t{16}}));
  }
  void Reallocate(uint64_t count) {
    void* const moved = std::realloc(data_, MemorySize(count, sizeof(T)));
    if (moved == nullptr) ThrowOutOfMemory();
    data_ = static_cast<T*>(moved);
    capacity_ = static_cast<size_t>(count);
  }

  T* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace segmerge
