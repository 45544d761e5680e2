// A fixed-size, zeroed array in the host's large-page memory, for the
// tally's arrays of tens of megabytes. When there is no memory for it, the
// constructor throws std::bad_alloc, as operator new does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "host.h"
#include "out_of_memory.h"

namespace segmerge {

template <typename T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  LargeArray() = default;
  // `size` items, a count that may come from the input.
  explicit LargeArray(uint64_t size) {
    if (size == 0) return;
    const size_t bytes = MemorySize(size, sizeof(T));
    size_ = static_cast<size_t>(size);
    data_ = static_cast<T*>(host::AllocLarge(bytes));
    if (data_ == nullptr) ThrowOutOfMemory();
  }
  LargeArray(LargeArray&& other) noexcept
      : size_(std::exchange(other.size_, 0)), data_(std::exchange(other.data_, nullptr)) {}
  LargeArray& operator=(LargeArray&& other) noexcept {
    std::swap(size_, other.size_);
    std::swap(data_, other.data_);
    return *this;
  }
  ~LargeArray() { host::FreeLarge(data_, size_ * sizeof(T)); }

  size_t size() const { return size_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  size_t size_ = 0;
  T* data_ = nullptr;
};

}  // namespace segmerge
