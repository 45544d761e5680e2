// A fixed-size, zeroed array in huge pages where the host gives them, for
// the tally's arrays of tens of megabytes, written in no particular order:
// far fewer page faults and TLB misses than with the smallest pages. When
// there is no memory for it, the constructor throws std::bad_alloc, as
// operator new does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "host.h"
#include "out_of_memory.h"

namespace segmerge {

// The size of a huge page where the host has them (Linux's transparent huge
// pages on x86-64 and aarch64); the log sizes its chunks by it.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

namespace large_memory {

// The bytes that an array of `bytes` takes: whole huge pages, from one
// huge page on. A size so near the top of the address space that rounding
// it would wrap is none to have: 0.
inline size_t MappedSize(size_t bytes) {
  if (bytes < kHugePageBytes) return bytes;
  if (bytes > SIZE_MAX - kHugePageBytes) return 0;
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// Zeroed memory for `bytes`, nullptr when there is none: an array of a huge
// page or more starts on one, in the huge pages that it fills, and in its
// last one when it fills three quarters of it or more. A huge page is
// resident whole once touched, so a last one that the array uses less stays
// in small pages, which are resident only as far as the array reaches; a
// last one that is mostly used costs a quarter of a huge page at most, where
// its small pages would cost hundreds of page faults.
inline void* Alloc(size_t bytes) {
  const size_t mapped = MappedSize(bytes);
  if (mapped == 0) return nullptr;
  if (bytes < kHugePageBytes) return host::MapMemory(bytes, 0);
  void* const memory = host::MapMemory(mapped, kHugePageBytes);
  if (memory == nullptr) return nullptr;
  const size_t last = bytes % kHugePageBytes;
  host::AskHugePages(memory, last >= kHugePageBytes / 4 * 3 ? mapped : bytes - last);
  return memory;
}
inline void Free(void* memory, size_t bytes) { host::UnmapMemory(memory, MappedSize(bytes)); }

}  // namespace large_memory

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
    data_ = static_cast<T*>(large_memory::Alloc(bytes));
    if (data_ == nullptr) ThrowOutOfMemory();
  }
  LargeArray(LargeArray&& other) noexcept
      : size_(std::exchange(other.size_, 0)), data_(std::exchange(other.data_, nullptr)) {}
  LargeArray& operator=(LargeArray&& other) noexcept {
    std::swap(size_, other.size_);
    std::swap(data_, other.data_);
    return *this;
  }
  ~LargeArray() {
    if (data_ != nullptr) large_memory::Free(data_, size_ * sizeof(T));
  }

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
