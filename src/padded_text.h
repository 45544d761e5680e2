// Text followed by readable bytes past its end, the slack: the one rule that
// lets the scan, the tally and the table load, compare and copy names and
// clusters in words and moves of a fixed size, whatever their length, with
// no branch on it. Only memory that keeps the rule makes a padded text: a
// PaddedBuffer, and a TextList. A text's head lives here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "checks.h"
#include "simd.h"

namespace segmerge {

// How many readable bytes follow every padded text: as many as the scan's
// last block of a load may run past the load. Every fixed-size load or move
// from a padded text is held to it by a static_assert where it is made.
inline constexpr size_t kSlack = kBlock;

// A view of bytes that are followed by kSlack readable bytes.
class PaddedText {
 public:
  // The empty text, with slack of its own.
  PaddedText() = default;

  const char* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  operator std::string_view() const { return {data_, size_}; }
  friend bool operator==(PaddedText a, std::string_view b) { return std::string_view(a) == b; }
  // The `size` bytes from `at`, which end at or before this text's end, and
  // so are followed by its slack too.
  PaddedText Sub(size_t at, size_t size) const {
    CheckRule(at <= size_ && size <= size_ - at, "a part of a padded text lies within it");
    return {data_ + at, size};
  }

 private:
  friend class PaddedBuffer;
  friend class TextList;
  PaddedText(const char* data, size_t size) : data_(data), size_(size) {}

  static constexpr char kNothing[kSlack] = {};
  const char* data_ = kNothing;
  size_t size_ = 0;
};

// Bytes of its own, then kSlack zero bytes, in a block that starts on a page:
// a load read into it fills whole pages, as the kernel copies them.
class PaddedBuffer {
 public:
  PaddedBuffer() { Resize(0); }
  explicit PaddedBuffer(size_t size) { Resize(size); }
  PaddedBuffer(PaddedBuffer&& other) noexcept;
  PaddedBuffer& operator=(PaddedBuffer&& other) noexcept;
  ~PaddedBuffer();

  // Holds `size` bytes from now on, not yet written, and the zero slack past
  // them; what it held is gone.
  void Resize(size_t size);
  // Holds the bytes of `parts`, one after another.
  void Assign(std::initializer_list<std::string_view> parts);

  char* data() { return block_; }
  size_t size() const { return size_; }
  PaddedText Text() const { return {block_, size_}; }

 private:
  char* block_ = nullptr;  // never null but once moved from
  size_t size_ = 0;
  size_t room_ = 0;  // bytes before the slack
};

// Whether `a` and `b` hold the same bytes; quicker than a library call for
// the short names and clusters of SEG files.
inline bool SameText(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  // Two pairs of overlapping loads cover 4 to 16 bytes, and four pairs 17 to
  // 32, as long as clusters like "Endothelial (portal)" run.
  if (n >= 8 && n <= 16) {
    return ((Load8(p) ^ Load8(q)) | (Load8(p + n - 8) ^ Load8(q + n - 8))) == 0;
  }
  if (n > 16 && n <= 32) {
    return ((Load8(p) ^ Load8(q)) | (Load8(p + 8) ^ Load8(q + 8)) |
            (Load8(p + n - 16) ^ Load8(q + n - 16)) | (Load8(p + n - 8) ^ Load8(q + n - 8))) == 0;
  }
  if (n >= 4 && n < 8) {
    return ((Load4(p) ^ Load4(q)) | (Load4(p + n - 4) ^ Load4(q + n - 4))) == 0;
  }
  if (n == 0) return true;  // and either may have no data pointer at all
  // For 1 to 3 bytes, the first, middle and last byte are all of them.
  if (n < 4) return p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1];
  return std::memcmp(p, q, n) == 0;
}

static_assert(kMaskBytes <= kSlack, "a text's mask reads no further than its slack");

// A text of up to 16 bytes, held as a pattern of its bytes, so that a padded
// text is compared with it in one compare of sixteen bytes and no branch on
// its length: a stretch's cluster stays at hand. A longer text matches
// nothing here; it is compared another way.
class ShortTextMatcher {
 public:
  ShortTextMatcher() = default;
  explicit ShortTextMatcher(PaddedText text) {
    if (text.size() > 16) return;
    size_ = text.size();
    mask_ = kFirstBytes[size_].bytes;
    const char* const p = text.data();
    const uint64_t front = Load8(p) & Load8(mask_);
    const uint64_t middle = Load8(p + 8) & Load8(mask_ + 8);
    std::memcpy(text_.bytes, &front, 8);
    std::memcpy(text_.bytes + 8, &middle, 8);
  }
  bool Matches(PaddedText text) const {
    return text.size() == size_ && SameMasked16(text.data(), text_, mask_);
  }

 private:
  Bytes16 text_;
  const char* mask_ = kFirstBytes[0].bytes;
  size_t size_ = ~size_t{0};  // no text's
};

// SameText(a, b) for padded texts: up to 16 bytes take two masked word
// compares and no branch on their length.
inline bool SamePadded(PaddedText a, PaddedText b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n > 16) [[unlikely]]
    return SameText(a, b);
  const char* const m = kFirstBytes[n].bytes;
  const char* const p = a.data();
  const char* const q = b.data();
  return (((Load8(p) ^ Load8(q)) & Load8(m)) | ((Load8(p + 8) ^ Load8(q + 8)) & Load8(m + 8))) == 0;
}

// Whether the 4-byte `word` occurs in `text`.
static_assert(kWord4ReadsPast <= kSlack, "the search for a word reads no further than the slack");
inline bool ContainsPadded(PaddedText text, std::string_view word) {
  return HoldsWord4(text.data(), text.size(), word);
}

// Copies `text` to `out` and returns where the copy ends; `out` has room
// for kSlack bytes past the copy, which may be written over. A text of up to
// kMove bytes is one move of that size, with no call.
inline char* CopyPadded(PaddedText text, char* out) {
  constexpr size_t kMove = 32;
  static_assert(kMove <= kSlack);
  if (text.size() <= kMove) {
    std::memcpy(out, text.data(), kMove);
  } else {
    std::memcpy(out, text.data(), text.size());
  }
  return out + text.size();
}

// A text's head: its first kHeadBytes bytes, zero past its end, and its
// size, in three words, by which the indexes find, compare and hash a gene
// name or a cluster without reading its bytes again.
inline constexpr size_t kHeadBytes = 20;
static_assert(kHeadBytes <= kMaskBytes, "a head is cut by one of the masks");
// The size a head holds for every text of this size or more: a longer one
// would not fit in the 32 bits above the bytes, and no text so long has a
// head that a short text's could equal, which is trusted without its bytes
// being compared.
inline constexpr uint64_t kHeadSizeMost = 0xFFFFFFFF;
struct TextHead {
  uint64_t front = 0;   // bytes 0 to 7
  uint64_t middle = 0;  // bytes 8 to 15
  uint64_t back = 0;    // bytes 16 to 19, and the size above them (kHeadSizeMost at most)
  bool operator==(const TextHead&) const = default;
};

// The head of the `size` bytes at `p`, which are followed by readable bytes
// as far as kHeadBytes from `p`: fixed-size loads and a mask, with no
// branch on the size.
inline TextHead HeadOfBytes(const char* p, size_t size) {
  const char* const mask = kFirstBytes[size < kHeadBytes ? size : kHeadBytes].bytes;
  const uint64_t held = static_cast<uint64_t>(size) < kHeadSizeMost ? size : kHeadSizeMost;
  return {Load8(p) & Load8(mask), Load8(p + 8) & Load8(mask + 8),
          (Load4(p + 16) & Load4(mask + 16)) | held << 32};
}

// The head of a padded text, from its bytes in place.
inline TextHead HeadAt(PaddedText text) { return HeadOfBytes(text.data(), text.size()); }
// The same for any view, from a copy of its first bytes.
TextHead HeadOf(std::string_view text);

}  // namespace segmerge
