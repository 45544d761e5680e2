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
#include <string_view>
#include <vector>

#include "key_head.h"
#include "large_array.h"
#include "padded_text.h"
#include "prefetch.h"
#include "simd.h"
#include "text_list.h"

namespace segmerge {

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
