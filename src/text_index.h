// An index from text keys to dense ids 0, 1, 2, ... in order of first
// insertion, counting how often each key is looked up. Keys are copied once,
// and looked up by borrowed view without a copy.
//
// A tally looks up a key for every line it reads, so the layout keeps a
// lookup to two memory reads, both small: a slot array of 4-byte slots in
// groups of four, each slot holding a key's id and a few bits of its hash,
// and a dense array of 32-byte records by id, each holding the key's first
// bytes, its size and its count. A gene name of up to kHeadBytes bytes is
// found, compared and counted without reading its bytes anywhere else.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "prefetch.h"
#include "simd.h"

namespace segmerge {

// Texts by dense ids 0, 1, 2, ... in the order they were appended, copied one
// after another into one arena, with no index: for texts that are only ever
// read back by id.
class TextList {
 public:
  // Ids are 32 bits wide; kNoId is none of them.
  static constexpr uint32_t kNoId = ~uint32_t{0};
  // Every text is followed by at least kSlack readable bytes, so that a short
  // one can be copied out with one fixed-size move whatever its length.
  static constexpr size_t kSlack = 32;

  // A list that takes at most `maxTexts` texts.
  explicit TextList(uint32_t maxTexts = kNoId);

  // Appends the concatenation of `parts` as the next text and returns its id,
  // or kNoId when the list is full.
  uint32_t Append(std::initializer_list<std::string_view> parts);

  size_t size() const { return starts_.size() - 1; }
  std::string_view Text(uint32_t id) const {
    return std::string_view(arena_.data() + starts_[id], starts_[id + 1] - starts_[id]);
  }

 private:
  uint32_t maxTexts_;
  std::vector<uint64_t> starts_;  // text i is arena_[starts_[i], starts_[i + 1])
  std::string arena_;             // the texts, then kSlack zero bytes
};

// A key's first kKeyHeadBytes bytes, zero beyond its end, and its size: what
// a TextIndex compares first, in three words.
inline constexpr size_t kKeyHeadBytes = 20;
struct KeyHead {
  uint64_t front = 0;   // bytes 0 to 7
  uint64_t middle = 0;  // bytes 8 to 15
  uint64_t back = 0;    // bytes 16 to 19, and the size's low 32 bits above them
  bool operator==(const KeyHead&) const = default;
};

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
inline constexpr std::array<KeyHead, kKeyHeadBytes + 1> kKeyHeadMasks = [] {
  std::array<KeyHead, kKeyHeadBytes + 1> masks{};
  for (size_t n = 0; n <= kKeyHeadBytes; ++n) {
    masks[n] = {FirstBytes<uint64_t>(n), FirstBytes<uint64_t>(n > 8 ? n - 8 : 0),
                FirstBytes<uint32_t>(n > 16 ? n - 16 : 0)};
  }
  return masks;
}();

class TextIndex {
 public:
  static constexpr uint32_t kNoId = TextList::kNoId;
  static constexpr uint32_t kMaxKeys = kNoId;
  static constexpr size_t kKeySlack = TextList::kSlack;

  static constexpr size_t kHeadBytes = kKeyHeadBytes;
  using Head = KeyHead;
  static Head HeadOf(std::string_view key);
  // The same as HeadOf(key) for the key of `size` bytes at `p`, where
  // kHeadBytes bytes from `p` are readable whatever `size` is: fixed-size
  // loads and masks, with no branch on the size.
  static Head HeadAt(const char* p, size_t size) {
    const Head& mask = kKeyHeadMasks[size < kHeadBytes ? size : kHeadBytes];
    return {Load8(p) & mask.front, Load8(p + 8) & mask.middle,
            (Load4(p + 16) & mask.back) | SizeBits(size)};
  }
  static uint64_t Hash(std::string_view key) { return Hash(HeadOf(key), key); }
  // `head` is HeadOf(key).
  static uint64_t Hash(const Head& head, std::string_view key) {
    // One wide multiply of the head's words, folded: every bit of both
    // factors reaches the middle of the product, in a few cycles. The batch
    // of a load waits on its hashes before it can fetch slots, so their
    // latency counts more than their instructions.
    uint64_t x = head.front ^ 0x9E3779B97F4A7C15ull;
    uint64_t y = head.middle ^ std::rotl(head.back, 23) ^ 0xC2B2AE3D27D4EB4Full;
    if (key.size() > kHeadBytes) [[unlikely]] y ^= HashTail(key);
    return FoldedProduct(x, y);
  }

  // An index that takes at most `maxKeys` keys.
  explicit TextIndex(uint32_t maxKeys = kMaxKeys);

  // Returns the id of `key`, adding it with the next id if it is new, and
  // counts the call; or kNoId for a new key when the index is full.
  uint32_t Intern(std::string_view key) {
    const Head head = HeadOf(key);
    return Intern(key, head, Hash(head, key));
  }
  // The same, with `head` = HeadOf(key) and `hash` = Hash(head, key).
  uint32_t Intern(std::string_view key, const Head& head, uint64_t hash);

  // Lookups in two steps, so that the memory reads of many keys overlap
  // instead of coming one after another. First a Finder gives the id of the
  // key whose slot matches a hash, if any (kNoId if none), with its record
  // fetched into the cache; it is only a candidate, and changes nothing. Then,
  // with the key's record at hand, CountIfHolds counts the key and returns
  // true if the candidate holds it; if not, Intern finds or adds it.
  struct alignas(32) Record {
    Head head;
    uint64_t count;
  };
  class Finder {
   public:
    uint32_t Candidate(uint64_t hash) const {
      const uint32_t* const group = slots_ + (hash & groupMask_) * kGroup;
      const uint32_t tag = (static_cast<uint32_t>(hash >> 32) | 0x80000000u) & tagMask_;
      // The first slot whose tag matches, with no branch: a branch on slots
      // still on their way from memory would make the lookups of a batch wait
      // for them one by one. An empty slot, or none, gives kNoId.
      const auto first =
          static_cast<size_t>(std::countr_zero(Matches(group, tag, tagMask_) | 1u << kGroup));
      const uint32_t id = first < kGroup ? (group[first % kGroup] & ~tagMask_) - 1 : kNoId;
      Prefetch(records_ + (id == kNoId ? 0 : id));
      return id;
    }

   private:
    friend class TextIndex;
    Finder(const uint32_t* slots, uint64_t groupMask, uint32_t tagMask, const Record* records)
        : slots_(slots), groupMask_(groupMask), tagMask_(tagMask), records_(records) {}
    const uint32_t* slots_;
    uint64_t groupMask_;
    uint32_t tagMask_;
    const Record* records_;
  };
  // Valid until the next key is added.
  Finder Candidates() const { return {slots_.data(), groupMask_, ~idMask_, records_.data()}; }
  bool CountIfHolds(uint32_t id, const Head& head, std::string_view key) {
    // A candidate is kNoId or the id of a key: ids stay.
    if (id == kNoId) return false;
    Record& record = records_.data()[id];
    if (!Holds(record, id, head, key)) return false;
    ++record.count;
    return true;
  }

  size_t size() const { return records_.size(); }
  // Gives back the memory of the slots, once no key will be looked up
  // again: Key and Count still answer, Intern and Candidates no more.
  void EndLookups() { slots_ = {}; }
  // The key's bytes are followed by at least kKeySlack more readable bytes.
  std::string_view Key(uint32_t id) const { return keys_.Text(id); }
  // How many times Intern and CountIfHolds counted `id`.
  uint64_t Count(uint32_t id) const { return records_[id].count; }

  // SameText(a, b) for texts that are each followed by kHeadBytes readable
  // bytes: up to 16 bytes take two masked word compares and no branch on
  // their length.
  static bool SamePadded(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    if (n > 16) [[unlikely]] return SameText(a, b);
    const Head& mask = kKeyHeadMasks[n];
    const char* p = a.data();
    const char* q = b.data();
    return (((Load8(p) ^ Load8(q)) & mask.front) | ((Load8(p + 8) ^ Load8(q + 8)) & mask.middle)) ==
           0;
  }

  // Whether `a` and `b` hold the same bytes; quicker than a library call for
  // the short names and labels of SEG files.
  static bool SameText(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    // Two pairs of overlapping loads cover 4 to 16 bytes.
    if (n >= 8 && n <= 16) {
      return ((Load8(p) ^ Load8(q)) | (Load8(p + n - 8) ^ Load8(q + n - 8))) == 0;
    }
    if (n >= 4 && n < 8) {
      return ((Load4(p) ^ Load4(q)) | (Load4(p + n - 4) ^ Load4(q + n - 4))) == 0;
    }
    if (n == 0) return true;  // and either may have no data pointer at all
    // For 1 to 3 bytes, the first, middle and last byte are all of them.
    if (n < 4) return p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1];
    return std::memcmp(p, q, n) == 0;
  }

 private:

  // Slots are read a group at a time: one or two cache lines per lookup.
  static constexpr size_t kGroup = 4;

  // A slot holds 0 when empty, else the key's id plus one in its low bits
  // (idMask_) and the top bits of the key's hash above them, the tag. Ids take
  // as many bits as the slot count needs, so that tags shrink as the index
  // grows; past 2^31 keys they take all 32 and there is no tag left, and
  // every key in a group is compared.
  uint32_t TagOf(uint64_t hash) const {
    return (static_cast<uint32_t>(hash >> 32) | 0x80000000u) & ~idMask_;
  }
  // Bit q set when slot q of `group` has the tag `tag`.
  static unsigned Matches(const uint32_t* group, uint32_t tag, uint32_t tagMask) {
#if defined(SEGMERGE_SSE2)
    const __m128i slots = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
    const __m128i tags = _mm_and_si128(slots, _mm_set1_epi32(static_cast<int>(tagMask)));
    const __m128i same = _mm_cmpeq_epi32(tags, _mm_set1_epi32(static_cast<int>(tag)));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same)));
#else
    unsigned matches = 0;
    for (size_t q = 0; q < kGroup; ++q) {
      matches |= static_cast<unsigned>((group[q] & tagMask) == tag) << q;
    }
    return matches;
#endif
  }
  bool Holds(const Record& record, uint32_t id, const Head& head, std::string_view key) const {
    return record.head == head && (key.size() <= kHeadBytes || Key(id) == key);
  }
  uint32_t Insert(std::string_view key, const Head& head, uint64_t hash, uint32_t* slot);
  void Grow();
  // The bytes of a key past its head, eight at a time, the last eight
  // overlapping the ones before; inline, with no call, so that the hashing
  // of a batch keeps its values in registers.
  static uint64_t HashTail(std::string_view key) {
    const char* const p = key.data();
    uint64_t h = 0;
    for (size_t i = kHeadBytes; i + 8 < key.size(); i += 8) {
      h = (h ^ Load8(p + i)) * 0x9E3779B97F4A7C15ull;
      h ^= h >> 31;
    }
    return (h ^ Load8(p + key.size() - 8)) * 0xC2B2AE3D27D4EB4Full;
  }

  // The 128-bit product of `a` and `b`, its two halves xored.
  static uint64_t FoldedProduct(uint64_t a, uint64_t b) {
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

  static uint64_t Load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  static uint32_t Load4(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  // A size past 2^32 - 1 keeps only its low bits: such keys are compared in
  // full anyway.
  static uint64_t SizeBits(size_t size) { return static_cast<uint64_t>(size) << 32; }

  uint32_t maxKeys_;
  std::vector<uint32_t> slots_;  // groups of kGroup, at most half full
  uint64_t groupMask_;           // the number of groups less one
  uint32_t idMask_;
  std::vector<Record> records_;  // by id
  TextList keys_;                // by id
};

}  // namespace segmerge
