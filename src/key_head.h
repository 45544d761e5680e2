// A text's head and hash: its first bytes and its size in three words, by
// which the indexes find, compare and hash a gene name or cluster label
// without reading its bytes again, and the hash of a text under a key of the
// run's own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#if defined(_MSC_VER)
#include <intrin.h>  // _umul128
#endif

#include "padded_text.h"
#include "words.h"

namespace segmerge {

// A text's first kKeyHeadBytes bytes, zero beyond its end, and its size.
inline constexpr size_t kKeyHeadBytes = 20;
static_assert(kKeyHeadBytes <= kSlack, "a padded text's head is three fixed-size loads");
// The size a head holds for every text of this size or more: a longer one
// would not fit in the 32 bits above the bytes, and no text so long has a
// head that a short text's could equal.
inline constexpr uint64_t kHeadSizeMost = 0xFFFFFFFF;
struct KeyHead {
  uint64_t front = 0;   // bytes 0 to 7
  uint64_t middle = 0;  // bytes 8 to 15
  uint64_t back = 0;    // bytes 16 to 19, and the size above them (kHeadSizeMost at most)
  bool operator==(const KeyHead&) const = default;
};

namespace key_head {

// The masks that keep the first n bytes of a head's three words, as they
// were loaded from memory, for each n up to kKeyHeadBytes.
inline constexpr std::array<KeyHead, kKeyHeadBytes + 1> kMasks = [] {
  std::array<KeyHead, kKeyHeadBytes + 1> masks{};
  for (size_t n = 0; n <= kKeyHeadBytes; ++n) {
    masks[n] = {FirstBytes<uint64_t>(n), FirstBytes<uint64_t>(n > 8 ? n - 8 : 0),
                FirstBytes<uint32_t>(n > 16 ? n - 16 : 0)};
  }
  return masks;
}();

// The head of the `size` bytes at `p`, which are followed by readable bytes
// as far as kKeyHeadBytes from `p`: fixed-size loads and masks, with no
// branch on the size.
inline KeyHead HeadOfBytes(const char* p, size_t size) {
  const KeyHead& mask = kMasks[size < kKeyHeadBytes ? size : kKeyHeadBytes];
  // A size of 4 GiB or more is held as kHeadSizeMost, never cut to its low
  // bits, so that a text that long never has the head of a short one, which
  // is trusted without its bytes being compared.
  const uint64_t held = static_cast<uint64_t>(size) < kHeadSizeMost ? size : kHeadSizeMost;
  return {Load8(p) & mask.front, Load8(p + 8) & mask.middle,
          (Load4(p + 16) & mask.back) | held << 32};
}

}  // namespace key_head

// The head of a padded text, from its bytes in place.
inline KeyHead HeadAt(PaddedText text) { return key_head::HeadOfBytes(text.data(), text.size()); }
// The same for any view, from a copy of its first bytes.
KeyHead HeadOf(std::string_view text);

// The hash is the project's own, not the library's, because the indexes
// hash a head that they hold already, three words, in one multiply, where a
// library hash would read the bytes again; and because it takes a key.
//
// Its one mixer: the 128-bit product of `a` and `b`, its two halves xored.
// Every bit of both factors reaches the middle of the product, in a few
// cycles; with one factor keyed, no difference in the other has a known
// effect on it.
inline uint64_t Mix(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
  __extension__ typedef unsigned __int128 Wide;  // GCC's and Clang's own
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
#elif defined(_MSC_VER) && defined(_M_X64)
  uint64_t high;
  const uint64_t low = _umul128(a, b, &high);
  return low ^ high;
#else
  // From 32-bit halves, where the compiler has no wider multiply.
  const uint64_t aLow = a & 0xFFFFFFFF, aHigh = a >> 32, bLow = b & 0xFFFFFFFF, bHigh = b >> 32;
  const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
  const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFF) + (highLow & 0xFFFFFFFF);
  const uint64_t low = (middle << 32) | (lowLow & 0xFFFFFFFF);
  const uint64_t high = aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
  return low ^ high;
#endif
}

// A run's own key for the hash. SEG files come from other people's
// pipelines and downloads: were the hash the same on every run, names could
// be crafted to share one chain of the names' index, and every lookup would
// walk all of them. With a key drawn afresh for each run, no set of names can
// be made to share a chain, as the hash maps of Python, Rust and Go have it.
// The table does not depend on it: its rows are ordered by name.
struct HashKey {
  // A fixed key, for whatever must hash alike on every run: odd words with
  // their bits spread (the golden ratio's, and two of xxHash's primes).
  uint64_t front = 0x9E3779B97F4A7C15, middle = 0xC2B2AE3D27D4EB4F;
  uint64_t scale = 0x165667B19E3779F9;  // odd
  // A key from the host's random source, or from where the host laid the
  // program out in memory when it has none.
  static HashKey ForRun();
};

// The hash of a head, all of a text of up to kKeyHeadBytes bytes: its first
// word keyed against its middle one in one Mix. The last word is keyed by a
// multiply of its own before it joins the middle one, so that no two heads
// can be made to hash alike under every key: a product by an odd number that
// nobody knows moves each bit of the word by an unknown amount, but for its
// top bit, which only texts of 2 GiB or more set. One Mix, not two: the batch
// of a load waits on its hashes before it can fetch slots.
inline uint64_t HeadHash(const KeyHead& head, const HashKey& key) {
  return Mix(head.front ^ key.front, head.middle ^ key.middle ^ head.back * key.scale);
}

namespace key_head {

// The bytes of a text past its head, sixteen at a time, the last sixteen
// overlapping the ones before: each pair of words folded into the state by
// a keyed Mix, as wyhash does.
inline uint64_t TailHash(std::string_view text, const HashKey& key) {
  const char* const p = text.data();
  const size_t n = text.size();
  uint64_t h = key.scale;
  for (size_t i = kKeyHeadBytes; i + 16 < n; i += 16) {
    h = Mix(Load8(p + i) ^ key.front, Load8(p + i + 8) ^ h);
  }
  return Mix(Load8(p + n - 16) ^ key.middle, Load8(p + n - 8) ^ h);
}

}  // namespace key_head

// The hash of `text` under `key`, from its head's hash `headHash`: a text
// longer than its head folds in its tail's too.
inline uint64_t KeyHash(uint64_t headHash, std::string_view text, const HashKey& key) {
  if (text.size() > kKeyHeadBytes) [[unlikely]]
    headHash ^= key_head::TailHash(text, key);
  return headHash;
}
// The same from the text's head.
inline uint64_t KeyHash(const KeyHead& head, std::string_view text, const HashKey& key) {
  return KeyHash(HeadHash(head, key), text, key);
}
inline uint64_t KeyHash(std::string_view text, const HashKey& key) {
  return KeyHash(HeadOf(text), text, key);
}

}  // namespace segmerge
