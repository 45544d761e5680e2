// An index from text keys to dense ids 0, 1, 2, ... in order of first
// insertion, counting how often each key is looked up. Keys are copied once,
// and looked up by borrowed view without a copy.
//
// A tally looks up a key for every line it reads, so the layout keeps a
// lookup to two memory reads, both small: a slot array of 4-byte slots in
// groups of four, each slot holding a key's id and a few bits of its hash,
// and a dense array of 32-byte records by id, each holding the key's first
// head, its size and its count. A gene name of up to kKeyHeadBytes bytes is
// found, compared and counted without reading its bytes anywhere else.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "grow_array.h"
#include "large_array.h"
#include "out_of_memory.h"
#include "padded_text.h"
#include "simd.h"

namespace segmerge {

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

// The hash of `text` under `key`, from its head's hash `headHash`: a text
// longer than its head folds in its tail's too.
inline uint64_t KeyHash(uint64_t headHash, std::string_view text, const HashKey& key) {
  if (text.size() > kKeyHeadBytes) [[unlikely]]
    headHash ^= TailHash(text, key);
  return headHash;
}
// The same from the text's head.
inline uint64_t KeyHash(const KeyHead& head, std::string_view text, const HashKey& key) {
  return KeyHash(HeadHash(head, key), text, key);
}
inline uint64_t KeyHash(std::string_view text, const HashKey& key) {
  return KeyHash(HeadOf(text), text, key);
}

// Texts by dense ids 0, 1, 2, ... in the order they were appended, copied one
// after another into one arena, with no index: for texts that are only ever
// read back by id.
class TextList {
 public:
  // Ids are 32 bits wide; kNoId is none of them.
  static constexpr uint32_t kNoId = ~uint32_t{0};
  // A list that takes at most `maxTexts` texts.
  explicit TextList(uint32_t maxTexts = kNoId);

  // Appends the concatenation of `parts` as the next text and returns its id,
  // or kNoId when the list is full. Inline, so that the parts that a caller
  // spells out, like a label's ":", are copied as the bytes they are.
  uint32_t Append(std::initializer_list<std::string_view> parts) {
    if (size() >= maxTexts_) return kNoId;
    size_t end = starts_.back();
    size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    if (arena_.capacity() - end < size + kSlack) Reserve(AddSizes(end, size + kSlack));
    // The new text goes over the slack of the one before it.
    for (const std::string_view part : parts) {
      if (!part.empty()) std::memcpy(arena_.data() + end, part.data(), part.size());
      end += part.size();
    }
    std::memset(arena_.data() + end, 0, kSlack);
    starts_.push_back(end);
    return static_cast<uint32_t>(this->size() - 1);
  }
  // The same for one text whose head is `head`: a text of up to
  // kKeyHeadBytes bytes is stored from its head's words, whose bytes past
  // its end are zeros, with no call to copy it. The names' index appends a
  // name for every distinct gene.
  uint32_t Append(std::string_view text, const KeyHead& head) {
    if (text.size() > kKeyHeadBytes) return AppendLong(text);
    if (size() >= maxTexts_) return kNoId;
    const size_t end = starts_.back();
    // The head's bytes, then the slack's zeros past them.
    constexpr size_t kStored = kKeyHeadBytes + kSlack;
    if (arena_.capacity() - end < kStored) Reserve(AddSizes(end, kStored));
    char* const p = arena_.data() + end;
    const auto back = static_cast<uint32_t>(head.back);
    std::memcpy(p, &head.front, 8);
    std::memcpy(p + 8, &head.middle, 8);
    std::memcpy(p + 16, &back, 4);
    std::memset(p + kKeyHeadBytes, 0, kSlack);
    starts_.push_back(end + text.size());
    return static_cast<uint32_t>(size() - 1);
  }

  size_t size() const { return starts_.size() - 1; }
  // Every text is followed by the slack of a padded text: the texts after
  // it, then zeros.
  PaddedText Text(uint32_t id) const {
    return {arena_.data() + starts_[id], static_cast<size_t>(starts_[id + 1] - starts_[id])};
  }

 private:
  // Room for `bytes` in the arena, keeping what it holds.
  void Reserve(uint64_t bytes);
  // Append({text}), out of the way of the short texts' path.
  uint32_t AppendLong(std::string_view text);

  uint32_t maxTexts_;
  GrowArray<uint64_t> starts_;  // text i is arena_[starts_[i], starts_[i + 1])
  // The texts, then kSlack zero bytes; the bytes past those are never read.
  // Only its room is used, as far as starts_.back() and the slack: a string
  // would fill its room with zeros as it grows, and each text would cost
  // three calls to place.
  GrowArray<char> arena_;
};

class TextIndex {
 public:
  static constexpr uint32_t kNoId = TextList::kNoId;
  static constexpr uint32_t kMaxKeys = kNoId;

  // An index that takes at most `maxKeys` keys, with room for
  // `initialKeys` before it first grows: slots and records that no key has
  // reached cost address space, but no memory. Keys are hashed under
  // `hashKey`.
  explicit TextIndex(uint32_t maxKeys = kMaxKeys, size_t initialKeys = kFewKeys,
                     const HashKey& hashKey = HashKey::ForRun());
  // The keys an index has room for at least: the cluster labels of a
  // clustering, a few dozen, with no growth.
  static constexpr size_t kFewKeys = 32;
  // Slots are read a group at a time: one or two cache lines per lookup, and
  // one vector compare (MatchTags4).
  static constexpr size_t kGroup = 4;
  // The hash by which the index places `key`, whose head is `head`.
  uint64_t Hash(const KeyHead& head, std::string_view key) const {
    return KeyHash(head, key, hashKey_);
  }
  const HashKey& hashKey() const { return hashKey_; }

  // Returns the id of `key`, adding it with the next id if it is new, and
  // counts the call; or kNoId for a new key when the index is full.
  uint32_t Intern(std::string_view key) {
    const KeyHead head = HeadOf(key);
    return Intern(key, head, Hash(head, key));
  }
  // The same, with `head` = HeadOf(key) and `hash` = Hash(head, key).
  uint32_t Intern(std::string_view key, const KeyHead& head, uint64_t hash);

  // Lookups in two steps, so that the memory reads of many keys overlap
  // instead of coming one after another. First a Finder gives the id of the
  // key whose slot matches a hash, if any (kNoId if none), with its record
  // fetched into the cache; it is only a candidate, and changes nothing. Then,
  // with the key's record at hand, CountIfHolds counts the key and returns
  // true if the candidate holds it; if not, Intern finds or adds it.
  struct alignas(32) Record {
    KeyHead head;
    uint64_t count;
  };
  class Finder {
   public:
    uint32_t Candidate(uint64_t hash) const {
      const uint32_t* const group = slots_ + (hash & groupMask_) * kGroup;
      const uint32_t tag = TagOf(hash, tagMask_);
      // The first slot whose tag matches, with no branch: a branch on slots
      // still on their way from memory would make the lookups of a batch wait
      // for them one by one. An empty slot, or none, gives kNoId. The slot's
      // tag bits are `tag`, so without them it holds the id plus one.
      const auto first =
          static_cast<size_t>(std::countr_zero(MatchTags4(group, tag, tagMask_) | 1u << kGroup));
      const uint32_t id = first < kGroup ? (group[first % kGroup] ^ tag) - 1 : kNoId;
      // A prefetch never faults, so kNoId's address, past the records, needs
      // no branch around it; it is made as a number, as no pointer may be.
      Prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(records_) +
                                             uintptr_t{id} * sizeof(Record)));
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
  bool CountIfHolds(uint32_t id, const KeyHead& head, std::string_view key) {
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
  PaddedText Key(uint32_t id) const { return keys_.Text(id); }
  const KeyHead& Head(uint32_t id) const { return records_[id].head; }
  // How many times Intern and CountIfHolds counted `id`.
  uint64_t Count(uint32_t id) const { return records_[id].count; }

 private:
  // A slot holds 0 when empty, else the key's id plus one in its low bits
  // (idMask_) and the top bits of the key's hash above them, the tag. Ids take
  // as many bits as the slot count needs, so that tags shrink as the index
  // grows; past 2^31 keys they take all 32 and there is no tag left, and
  // every key in a group is compared.
  static uint32_t TagOf(uint64_t hash, uint32_t tagMask) {
    return (static_cast<uint32_t>(hash >> 32) | 0x80000000u) & tagMask;
  }
  bool Holds(const Record& record, uint32_t id, const KeyHead& head, std::string_view key) const {
    return record.head == head && (key.size() <= kKeyHeadBytes || Key(id) == key);
  }
  uint32_t Insert(std::string_view key, const KeyHead& head, uint64_t hash, uint32_t* slot);
  void Grow();
  uint32_t maxKeys_;
  HashKey hashKey_;
  // Groups of kGroup, at most half full, in memory that the host zeroes as it
  // is first touched: an index starts with room for tens of thousands of keys
  // without growing, and costs a page only where keys land.
  LargeArray<uint32_t> slots_;
  uint64_t groupMask_;  // the number of groups less one
  uint32_t idMask_;
  std::vector<Record> records_;  // by id
  TextList keys_;                // by id
};

}  // namespace segmerge
