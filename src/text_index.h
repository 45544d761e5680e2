// An index from text keys to dense ids 0, 1, 2, ... in order of first
// insertion. Keys are copied once, into one contiguous arena, and looked up
// by borrowed view without a copy.
//
// A tally looks up a key for every line it reads, so the layout is chosen to
// keep a lookup to two memory reads: a flat slot array with open addressing
// and linear probing, whose slot points straight at the key's record in the
// arena (its length, id and bytes together).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "prefetch.h"

namespace segmerge {

class TextIndex {
 public:
  // Ids are 32 bits wide; kNoId is none of them.
  static constexpr uint32_t kNoId = ~uint32_t{0};
  static constexpr uint32_t kMaxKeys = kNoId;

  // An index that takes at most `maxKeys` keys.
  explicit TextIndex(uint32_t maxKeys = kMaxKeys);

  // Returns the id of `key`, adding it with the next id if it is new; or
  // kNoId for a new key when the index is full. `hash` is Hash(key).
  uint32_t Intern(std::string_view key) { return Intern(key, Hash(key)); }
  uint32_t Intern(std::string_view key, uint64_t hash);

  // Hints for a lookup soon of a key whose Hash() is `hash`, so that the
  // lookups of many keys wait for memory together instead of one by one:
  // fetch the key's first slot; later, with that slot at hand, fetch the key
  // record it points at. Neither changes the index.
  void PrefetchSlot(uint64_t hash) const { Prefetch(&slots_[hash & (slots_.size() - 1)]); }
  void PrefetchRecord(uint64_t hash) const {
    const uint64_t slot = slots_[hash & (slots_.size() - 1)];
    if (slot != 0) Prefetch(arena_.data() + (slot & kOffsetMask) - 1);
  }

  size_t size() const { return records_.size(); }
  // The key's bytes stand in the index's arena, followed by at least
  // kKeySlack more readable bytes: a short key can be copied out with one
  // fixed-size move whatever its length.
  std::string_view Key(uint32_t id) const { return KeyAt(records_[id]); }
  static constexpr size_t kKeySlack = 16;

  // Forgets every key; keeps the memory for reuse.
  void Clear();

  static uint64_t Hash(std::string_view key);

 private:
  // A record in arena_: the key's size (8 bytes), its id (4 bytes), its bytes.
  static constexpr size_t kHeader = 12;
  // A slot holds 0 when empty, else the record's offset plus one in its low
  // 40 bits and the top 24 bits of the key's hash above them.
  static constexpr int kOffsetBits = 40;
  static constexpr uint64_t kOffsetMask = (uint64_t{1} << kOffsetBits) - 1;

  std::string_view KeyAt(uint64_t offset) const {
    uint64_t size;
    std::memcpy(&size, arena_.data() + offset, sizeof size);
    return std::string_view(arena_.data() + offset + kHeader, size);
  }
  uint32_t IdAt(uint64_t offset) const {
    uint32_t id;
    std::memcpy(&id, arena_.data() + offset + 8, sizeof id);
    return id;
  }
  void Grow();

  uint32_t maxKeys_;
  std::vector<uint64_t> slots_;    // a power of two in size, at most half full
  std::vector<uint64_t> records_;  // by id: where its record starts in arena_
  std::string arena_;              // the records, then kKeySlack zero bytes
};

}  // namespace segmerge
