// Texts by dense ids, in the order they came: a list that only keeps them
// (TextList), and an index that also finds a text's id and counts its
// lookups (TextIndex), hashed under the run's own key. The layout and the
// hash's design are in docs/design.md.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "checks.h"
#include "grow_array.h"
#include "large_array.h"
#include "out_of_memory.h"
#include "padded_text.h"
#include "simd.h"

namespace segmerge {

// The hash's one mixer: the 128-bit product of `a` and `b`, its two halves
// xored.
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

// The key of the hash: drawn afresh for each run, so that no set of names can
// be crafted to share one chain of the index.
struct HashKey {
  // A fixed key, for whatever must hash alike on every run: odd words with
  // their bits spread (the golden ratio's, and two of xxHash's primes).
  uint64_t front = 0x9E3779B97F4A7C15, middle = 0xC2B2AE3D27D4EB4F;
  uint64_t scale = 0x165667B19E3779F9;  // odd
  // A key from the host's random source, or from where the host laid the
  // program out in memory when it has none.
  static HashKey ForRun();
};

// The hash of a head, all of a text of up to kHeadBytes bytes, in one Mix.
inline uint64_t HeadHash(const TextHead& head, const HashKey& key) {
  return Mix(head.front ^ key.front, head.middle ^ key.middle ^ head.back * key.scale);
}

// The bytes of a text past its head, sixteen at a time, the last sixteen
// overlapping the ones before.
inline uint64_t TailHash(std::string_view text, const HashKey& key) {
  const char* const p = text.data();
  const size_t n = text.size();
  uint64_t h = key.scale;
  for (size_t i = kHeadBytes; i + 16 < n; i += 16) {
    h = Mix(Load8(p + i) ^ key.front, Load8(p + i + 8) ^ h);
  }
  return Mix(Load8(p + n - 16) ^ key.middle, Load8(p + n - 8) ^ h);
}

// The hash of `text` under `key`, from its head's hash: a text longer than
// its head folds in its tail's too.
inline uint64_t KeyHash(uint64_t headHash, std::string_view text, const HashKey& key) {
  if (text.size() > kHeadBytes) [[unlikely]]
    headHash ^= TailHash(text, key);
  return headHash;
}
inline uint64_t KeyHash(const TextHead& head, std::string_view text, const HashKey& key) {
  return KeyHash(HeadHash(head, key), text, key);
}
inline uint64_t KeyHash(std::string_view text, const HashKey& key) {
  return KeyHash(HeadOf(text), text, key);
}

// Texts by dense ids 0, 1, 2, ... in the order they were appended, copied one
// after another into one arena, each followed by the slack of a padded text.
class TextList {
 public:
  // Ids are 32 bits wide; kNoId is none of them.
  static constexpr uint32_t kNoId = ~uint32_t{0};
  // A list that takes at most `maxTexts` texts.
  explicit TextList(uint32_t maxTexts = kNoId);

  // Appends the concatenation of `parts` as the next text and returns its id,
  // or kNoId when the list is full. Inline, so that a part that a caller
  // spells out, like a label's ":", is copied as the bytes it is.
  uint32_t Append(std::initializer_list<std::string_view> parts) {
    if (size() >= maxTexts_) return kNoId;
    size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    // The new text goes over the slack of the one before it.
    char* p = arena_.Room(AddSizes(size, kSlack));
    for (const std::string_view part : parts) {
      if (!part.empty()) std::memcpy(p, part.data(), part.size());
      p += part.size();
    }
    std::memset(p, 0, kSlack);
    return Took(size);
  }
  // The same for one text whose head is `head`: a text of up to kHeadBytes
  // bytes is stored from its head's words, whose bytes past its end are
  // zeros, with no call to copy it.
  uint32_t Append(std::string_view text, const TextHead& head) {
    if (text.size() > kHeadBytes) return AppendLong(text);
    if (size() >= maxTexts_) return kNoId;
    char* const p = arena_.Room(kHeadBytes + kSlack);
    const auto back = static_cast<uint32_t>(head.back);
    std::memcpy(p, &head.front, 8);
    std::memcpy(p + 8, &head.middle, 8);
    std::memcpy(p + 16, &back, 4);
    std::memset(p + kHeadBytes, 0, kSlack);
    return Took(text.size());
  }

  size_t size() const { return starts_.size() - 1; }
  // Gives back the memory made ready for texts that did not come, once no
  // more will: the texts and their slack stay.
  void Settle() {
    starts_.Settle();
    arena_.Settle(kSlack);
  }
  // Followed by the slack of a padded text: the texts after it, then zeros.
  PaddedText Text(uint32_t id) const {
    return {arena_.data() + starts_[id], static_cast<size_t>(starts_[id + 1] - starts_[id])};
  }
  // Hints that text `id` will be read soon, in two steps for ids all over
  // the list: where it starts, then, once that is at hand, its bytes.
  void FetchStart(uint32_t id) const { Prefetch(&starts_[id]); }
  void FetchText(uint32_t id) const { Prefetch(arena_.data() + starts_[id]); }

 private:
  // Takes the `size` bytes written in the arena's room as the next text,
  // and returns its id.
  uint32_t Took(size_t size) {
    arena_.Extend(size);
    starts_.push_back(arena_.size());
    return static_cast<uint32_t>(this->size() - 1);
  }
  // Append({text}), out of the way of the short texts' path.
  uint32_t AppendLong(std::string_view text);

  uint32_t maxTexts_;
  GrowArray<uint64_t> starts_;  // text i is arena_[starts_[i], starts_[i + 1])
  // The texts, one after another, and the slack past the last in its room:
  // a string would fill its room with zeros as it grows.
  GrowArray<char> arena_;
};

// Texts by dense ids in order of first insertion, each found by its hash and
// counted at every lookup: the gene names and the clusters of a run.
class TextIndex {
 public:
  static constexpr uint32_t kNoId = TextList::kNoId;
  static constexpr uint32_t kMaxTexts = kNoId;
  // Slots are read a group at a time, in one MatchTags4.
  static constexpr size_t kGroup = 4;
  static_assert(kGroup == kTagLanes, "a group of slots is one MatchTags4");

  // The texts an index has room for at least: the clusters of a
  // clustering, a few dozen, with no growth.
  static constexpr size_t kFewTexts = 32;
  // Whether `texts` texts would leave `slots` slots more than half full. The
  // index grows before that, so that a probe always finds an empty slot
  // within a few groups.
  static constexpr bool OverHalfFull(uint64_t texts, uint64_t slots) { return texts * 2 > slots; }
  // The groups of slots for `texts` texts, and kFewTexts at least: a power of
  // two.
  static size_t GroupsFor(size_t texts);

  // An index that takes at most `maxTexts` texts, with room for
  // `initialTexts` before it first grows: slots and records that no text has
  // reached cost address space, but no memory.
  explicit TextIndex(uint32_t maxTexts = kMaxTexts, size_t initialTexts = kFewTexts,
                     const HashKey& hashKey = HashKey::ForRun());

  uint64_t Hash(const TextHead& head, std::string_view text) const {
    return KeyHash(head, text, hashKey_);
  }
  const HashKey& hashKey() const { return hashKey_; }

  // Returns the id of `text`, adding it with the next id if it is new, and
  // counts the call; or kNoId for a new text when the index is full.
  uint32_t Intern(std::string_view text) {
    const TextHead head = HeadOf(text);
    return Intern(text, head, Hash(head, text));
  }
  // The same, with `head` = HeadOf(text) and `hash` = Hash(head, text).
  uint32_t Intern(std::string_view text, const TextHead& head, uint64_t hash);

  // Lookups in two steps, so that the memory reads of many texts overlap:
  // first a Finder gives the candidate, the id whose slot matches a hash
  // (kNoId if none), and fetches its record; then CountIfHolds counts the
  // text and returns true if the candidate holds it, and if not, Intern
  // finds or adds it.
  struct alignas(32) Record {
    TextHead head;
    uint64_t count;
  };
  class Finder {
   public:
    uint32_t Candidate(uint64_t hash) const {
      const uint32_t* const group = slots_ + (hash & groupMask_) * kGroup;
      const uint32_t tag = TagOf(hash, tagMask_);
      // The first slot whose tag matches, with no branch on slots still on
      // their way from memory. A slot's bits past its tag are its id plus
      // one; an empty slot, or none, gives kNoId.
      const size_t first = LowestBit(MatchTags4(group, tag, tagMask_) | 1u << kGroup);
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
  // Valid until the next text is added.
  Finder Candidates() const { return {slots_.data(), groupMask_, ~idMask_, records_.data()}; }
  bool CountIfHolds(uint32_t id, const TextHead& head, std::string_view text) {
    if (id == kNoId) return false;
    Record& record = records_.data()[id];
    if (!Holds(record, id, head, text)) return false;
    ++record.count;
    return true;
  }

  size_t size() const { return records_.size(); }
  // Gives back the memory of the slots, and of the room for texts that did
  // not come, once no text will be looked up again: Text and Count still
  // answer, Intern and Candidates no more.
  void EndLookups();
  PaddedText Text(uint32_t id) const { return texts_.Text(id); }
  // Hints that Text(id) and Count(id) will be read soon, in two steps for
  // ids all over the index: the record and where the text starts, then the
  // text's bytes.
  void FetchRecord(uint32_t id) const {
    Prefetch(&records_[id]);
    texts_.FetchStart(id);
  }
  void FetchText(uint32_t id) const { texts_.FetchText(id); }
  const TextHead& Head(uint32_t id) const { return records_[id].head; }
  // How many times Intern and CountIfHolds counted `id`.
  uint64_t Count(uint32_t id) const { return records_[id].count; }

  // The first group from `first` on, in the order a probe takes them, where
  // `found(group)` gives a slot; throws InternalFailure once every group has
  // been tried, which a half-full index never lets happen. For Intern and
  // for growth, and for the test that breaks the rule.
  template <typename Found>
  static uint32_t* Probe(uint32_t* slots, uint64_t groupMask, uint64_t first, Found found) {
    for (uint64_t tried = 0, g = first; tried <= groupMask; ++tried, g = (g + 1) & groupMask) {
      if (uint32_t* const slot = found(slots + g * kGroup)) return slot;
    }
    throw InternalFailure("an index's probe found no empty slot: it is past half full");
  }

 private:
  // A slot holds 0 when empty, else the text's id plus one in its low bits
  // (idMask_) and the top bits of the text's hash above them, the tag. Ids
  // take as many bits as the slot count needs, so that tags shrink as the
  // index grows; past 2^31 texts there is no tag left, and every text in a
  // group is compared.
  static uint32_t TagOf(uint64_t hash, uint32_t tagMask) {
    return (static_cast<uint32_t>(hash >> 32) | 0x80000000u) & tagMask;
  }
  bool Holds(const Record& record, uint32_t id, const TextHead& head, std::string_view text) const {
    return record.head == head && (text.size() <= kHeadBytes || Text(id) == text);
  }
  uint32_t Insert(std::string_view text, const TextHead& head, uint64_t hash, uint32_t* slot);
  void Grow();
  // Makes the records' pages resident a window ahead of the next record,
  // within the room they have.
  void ReadyRecords();
  uint32_t maxTexts_;
  HashKey hashKey_;
  // Groups of kGroup, in memory that the host zeroes: an index starts with
  // room for tens of thousands of texts, whose pages are resident from the
  // start.
  LargeArray<uint32_t> slots_;
  uint64_t groupMask_;  // the number of groups less one
  uint32_t idMask_;
  std::vector<Record> records_;  // by id
  size_t recordsReady_ = 0;      // records up to here have resident pages
  TextList texts_;               // by id
};

}  // namespace segmerge
