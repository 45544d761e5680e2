// A text's head: its first bytes and its size in three words, by which the
// names' index finds, compares and hashes a gene name without reading its
// bytes again. Heads are made from a view, or, faster, from bytes followed by
// enough readable slack for fixed-size loads, and hashed under a key of the
// run's own. Also the comparisons of short texts in words that the tally
// makes for every line.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "simd.h"

namespace segmerge {

// A text's first kKeyHeadBytes bytes, zero beyond its end, and its size.
inline constexpr size_t kKeyHeadBytes = 20;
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

inline uint64_t Load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline uint32_t Load4(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The masks that keep the first n bytes of a head's three words, as they
// were loaded from memory, for each n up to kKeyHeadBytes, on either byte
// order.
template <typename Word>
constexpr Word FirstBytes(size_t n) {
  if (n == 0) return 0;
  if (n >= sizeof(Word)) return ~Word{0};
  const Word low = static_cast<Word>((Word{1} << (8 * n)) - 1);
  return std::endian::native == std::endian::little ? low
                                                    : static_cast<Word>(~(~Word{0} >> (8 * n)));
}
inline constexpr std::array<KeyHead, kKeyHeadBytes + 1> kMasks = [] {
  std::array<KeyHead, kKeyHeadBytes + 1> masks{};
  for (size_t n = 0; n <= kKeyHeadBytes; ++n) {
    masks[n] = {FirstBytes<uint64_t>(n), FirstBytes<uint64_t>(n > 8 ? n - 8 : 0),
                FirstBytes<uint32_t>(n > 16 ? n - 16 : 0)};
  }
  return masks;
}();

// The 128-bit product of `a` and `b`, its two halves xored.
inline uint64_t FoldedProduct(uint64_t a, uint64_t b) {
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

}  // namespace key_head

// The head of the text of `size` bytes at `p`, where kKeyHeadBytes bytes
// from `p` are readable whatever `size` is: fixed-size loads and masks, with
// no branch on the size. A size of 4 GiB or more is held as kHeadSizeMost,
// never cut to its low bits, so that a name that long never has the head of
// a short one, which is trusted without its bytes being compared.
inline KeyHead HeadAt(const char* p, size_t size) {
  const KeyHead& mask = key_head::kMasks[size < kKeyHeadBytes ? size : kKeyHeadBytes];
  const uint64_t held = static_cast<uint64_t>(size) < kHeadSizeMost ? size : kHeadSizeMost;
  return {key_head::Load8(p) & mask.front, key_head::Load8(p + 8) & mask.middle,
          (key_head::Load4(p + 16) & mask.back) | held << 32};
}

// The same for any view.
KeyHead HeadOf(std::string_view text);

// A run's own key for the hash of gene names and cluster labels. SEG files
// come from other people's pipelines and downloads: were the hash the same
// on every run, names could be crafted to share one chain of the names'
// index, and every lookup would walk all of them. With a key drawn afresh
// for each run, no set of names can be made to share a chain, as the hash
// maps of Python, Rust and Go have it. The table does not depend on it: its
// rows are ordered by name.
struct HashKey {
  // A fixed key, for whatever must hash alike on every run: odd words with
  // their bits spread (the golden ratio's, and two of xxHash's primes).
  uint64_t front = 0x9E3779B97F4A7C15, middle = 0xC2B2AE3D27D4EB4F;
  uint64_t scale = 0x165667B19E3779F9;  // odd
  // A key from the host's random source, or from where the host laid the
  // program out in memory when it has none.
  static HashKey ForRun();
};

namespace key_head {

// The bytes of a text past its head, sixteen at a time, the last sixteen
// overlapping the ones before: each pair of words is folded into the state
// by a keyed wide multiply, as wyhash does.
inline uint64_t HashTail(std::string_view text, const HashKey& key) {
  const char* const p = text.data();
  const size_t n = text.size();
  uint64_t h = key.scale;
  for (size_t i = kKeyHeadBytes; i + 16 < n; i += 16) {
    h = FoldedProduct(Load8(p + i) ^ key.front, Load8(p + i + 8) ^ h);
  }
  return FoldedProduct(Load8(p + n - 16) ^ key.middle, Load8(p + n - 8) ^ h);
}

}  // namespace key_head

// The hash of `text`, whose head is `head`, under `key`.
inline uint64_t KeyHash(const KeyHead& head, std::string_view text, const HashKey& key) {
  // One wide multiply of the head's words, keyed, and folded: every bit of
  // both factors reaches the middle of the product, and without the key no
  // difference between two heads has a known effect on it. The last word is
  // keyed by a multiply of its own before it joins the middle one, so that no
  // two heads can be made to hash alike under every key: a product by an odd
  // number that nobody knows moves each bit of the word by an unknown amount,
  // but for its top bit, which only texts of 2 GiB or more set. One wide
  // multiply, not two: the batch of a load waits on its hashes before it can
  // fetch slots.
  uint64_t h = key_head::FoldedProduct(head.front ^ key.front,
                                       head.middle ^ key.middle ^ head.back * key.scale);
  if (text.size() > kKeyHeadBytes) [[unlikely]]
    h ^= key_head::HashTail(text, key);
  return h;
}
inline uint64_t KeyHash(std::string_view text, const HashKey& key) {
  return KeyHash(HeadOf(text), text, key);
}

// Whether `a` and `b` hold the same bytes; quicker than a library call for
// the short names and labels of SEG files.
inline bool SameText(std::string_view a, std::string_view b) {
  using key_head::Load4;
  using key_head::Load8;
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  // Two pairs of overlapping loads cover 4 to 16 bytes, and four pairs 17 to
  // 32, as long as cluster labels like "Endothelial (portal)" run.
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

// SameText(a, b) for texts that are each followed by kKeyHeadBytes readable
// bytes: up to 16 bytes take two masked word compares and no branch on
// their length.
inline bool SamePadded(std::string_view a, std::string_view b) {
  using key_head::Load8;
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n > 16) [[unlikely]]
    return SameText(a, b);
  const KeyHead& mask = key_head::kMasks[n];
  const char* p = a.data();
  const char* q = b.data();
  return (((Load8(p) ^ Load8(q)) & mask.front) | ((Load8(p + 8) ^ Load8(q + 8)) & mask.middle)) ==
         0;
}

// Whether the 4-byte `word` occurs in `text`, which is followed by 16
// readable bytes: with SSE2, sixteen places are tried at once, where a
// library search would stop at each place where the word's first byte
// occurs, as it does at the "G" of every Ensembl id.
inline bool ContainsPadded(std::string_view text, std::string_view word) {
#if defined(SEGMERGE_SSE2)
  if (text.size() < 4) return false;
  const size_t starts = text.size() - 3;  // the places where `word` may begin
  const auto at = [&](size_t i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
  };
  for (size_t i = 0; i < starts; i += 16) {
    __m128i found = _mm_cmpeq_epi8(at(i), _mm_set1_epi8(word[0]));
    for (size_t k = 1; k < 4; ++k) {
      found = _mm_and_si128(found, _mm_cmpeq_epi8(at(i + k), _mm_set1_epi8(word[k])));
    }
    auto places = static_cast<unsigned>(_mm_movemask_epi8(found));
    if (starts - i < 16) places &= (1u << (starts - i)) - 1;
    if (places != 0) return true;
  }
  return false;
#else
  return text.find(word) != std::string_view::npos;
#endif
}

// A text of up to 16 bytes, followed by kKeyHeadBytes readable bytes, held
// as two masked words, so that a text like it is compared with it in two
// word compares and no branch on its length: for a run of lines that repeat
// one label, the label stays in registers. A longer text matches nothing
// here; it is compared another way.
class ShortTextMatcher {
 public:
  ShortTextMatcher() = default;
  explicit ShortTextMatcher(std::string_view text) {
    if (text.size() > 16) return;
    const KeyHead& mask = key_head::kMasks[text.size()];
    size_ = text.size();
#if defined(SEGMERGE_SSE2)
    // In vector registers, which the tally's loop leaves free, not in four of
    // its general ones.
    mask_ = _mm_set_epi64x(static_cast<int64_t>(mask.middle), static_cast<int64_t>(mask.front));
    text_ = _mm_and_si128(Load16(text.data()), mask_);
#else
    frontMask_ = mask.front;
    middleMask_ = mask.middle;
    front_ = key_head::Load8(text.data()) & frontMask_;
    middle_ = key_head::Load8(text.data() + 8) & middleMask_;
#endif
  }
  // Whether `text`, followed by kKeyHeadBytes readable bytes, is the text.
  bool Matches(std::string_view text) const {
    const char* p = text.data();
#if defined(SEGMERGE_SSE2)
    const __m128i same = _mm_cmpeq_epi8(_mm_and_si128(Load16(p), mask_), text_);
    return text.size() == size_ && _mm_movemask_epi8(same) == 0xFFFF;
#else
    return text.size() == size_ && (((key_head::Load8(p) & frontMask_) ^ front_) |
                                    ((key_head::Load8(p + 8) & middleMask_) ^ middle_)) == 0;
#endif
  }

 private:
  size_t size_ = ~size_t{0};  // no text's
#if defined(SEGMERGE_SSE2)
  static __m128i Load16(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  __m128i mask_ = _mm_setzero_si128(), text_ = _mm_setzero_si128();
#else
  uint64_t frontMask_ = 0, middleMask_ = 0, front_ = 0, middle_ = 0;
#endif
};

}  // namespace segmerge
