/*
 * Keeps a buffer's bytes in a page-aligned block with kSlack zero bytes after them, and takes the
 * head of any view through a zeroed copy.
 */
#include "padded_text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "out_of_memory.h"

namespace segmerge {

namespace {

constexpr std::align_val_t kPage{4096};

}  // namespace

PaddedBuffer::PaddedBuffer(PaddedBuffer&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      room_(std::exchange(other.room_, 0)) {}

// The old block passes to `other`, whose destructor frees it.
PaddedBuffer& PaddedBuffer::operator=(PaddedBuffer&& other) noexcept {
  std::swap(block_, other.block_);
  std::swap(size_, other.size_);
  std::swap(room_, other.room_);
  return *this;
}

PaddedBuffer::~PaddedBuffer() { ::operator delete(block_, kPage); }

void PaddedBuffer::Resize(size_t size) {
  // A null block is replaced even for size 0, so that the slack exists.
  if (block_ == nullptr || size > room_) {
    // At least doubles: a room of 4096 asked for 5000 becomes 8192.
    const size_t room = std::max(size, 2 * room_);
    // Allocated before the old block is freed, so a throw leaves the buffer as it was.
    char* const block =
        static_cast<char*>(::operator new(MemorySize(AddSizes(room, kSlack)), kPage));
    ::operator delete(block_, kPage);
    block_ = block;
    room_ = room;
  }
  size_ = size;
  std::fill_n(block_ + size_, kSlack, '\0');
}

// No part may view this buffer, since Resize can free the block before the copy.
void PaddedBuffer::Assign(std::initializer_list<std::string_view> parts) {
  uint64_t size = 0;
  for (const std::string_view part : parts) size = AddSizes(size, part.size());
  Resize(MemorySize(size));
  char* p = block_;
  for (const std::string_view part : parts) {
    if (!part.empty()) std::memcpy(p, part.data(), part.size());
    p += part.size();
  }
}

TextHead HeadOf(std::string_view text) {
  char head[kHeadBytes] = {};
  if (!text.empty()) std::memcpy(head, text.data(), std::min(text.size(), kHeadBytes));
  return HeadOfBytes(head, text.size());
}

}  // namespace segmerge
