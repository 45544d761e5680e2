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
#include <initializer_list>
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

  // Returns the id of `key`, adding it with the next id if it is new, and
  // counts the call; or kNoId for a new key when the index is full. `hash` is
  // Hash(key).
  uint32_t Intern(std::string_view key) { return Intern(key, Hash(key)); }
  uint32_t Intern(std::string_view key, uint64_t hash) {
    // Inline, as every line of every file comes here: nearly always the key
    // is found at once.
    const uint64_t tag = hash >> kOffsetBits << kOffsetBits;
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    for (; slots_[i] != 0; i = (i + 1) & mask) {
      if ((slots_[i] & ~kOffsetMask) == tag) {
        const uint64_t offset = (slots_[i] & kOffsetMask) - 1;
        if (SameText(KeyAt(offset), key)) {
          // Kept in the record, whose line the comparison has just fetched.
          Store8(arena_.data() + offset + kCountAt, Load8(arena_.data() + offset + kCountAt) + 1);
          return IdAt(offset);
        }
      }
    }
    return Insert(key, tag, i);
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
  // How many times Intern gave `id`.
  uint64_t Count(uint32_t id) const { return Load8(arena_.data() + records_[id] + kCountAt); }
  static constexpr size_t kKeySlack = 32;

  // Forgets every key; keeps the memory for reuse.
  void Clear();

  static uint64_t Hash(std::string_view key);

 private:
  // A record in arena_: the key's size (8 bytes), its id (4 bytes), its
  // count (8 bytes), its bytes.
  static constexpr size_t kCountAt = 12;
  static constexpr size_t kHeader = 20;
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
  // Adds `key`, new, at the empty slot `i`; `tag` is its hash's top bits.
  uint32_t Insert(std::string_view key, uint64_t tag, size_t i);
  void Grow();

  static uint64_t Load8(const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  static void Store8(char* p, uint64_t v) { std::memcpy(p, &v, 8); }
  static uint32_t Load4(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }

  uint32_t maxKeys_;
  std::vector<uint64_t> slots_;    // a power of two in size, at most half full
  std::vector<uint64_t> records_;  // by id: where its record starts in arena_
  std::string arena_;              // the records, then kKeySlack zero bytes
};

// Texts by dense ids 0, 1, 2, ... in the order they were appended, copied one
// after another into one arena, with no index: for texts that are only ever
// read back by id, such as a tally's entries, which cost nothing to look up.
class TextList {
 public:
  // A list that takes at most `maxTexts` texts.
  explicit TextList(uint32_t maxTexts = TextIndex::kMaxKeys);

  // Appends the concatenation of `parts` as the next text and returns its id,
  // or TextIndex::kNoId when the list is full.
  uint32_t Append(std::initializer_list<std::string_view> parts);

  size_t size() const { return starts_.size() - 1; }
  // As an index's keys, every text is followed by at least
  // TextIndex::kKeySlack more readable bytes.
  std::string_view Text(uint32_t id) const {
    return std::string_view(arena_.data() + starts_[id], starts_[id + 1] - starts_[id]);
  }

 private:
  uint32_t maxTexts_;
  std::vector<uint64_t> starts_;  // text i is arena_[starts_[i], starts_[i + 1])
  std::string arena_;             // the texts, then kKeySlack zero bytes
};

}  // namespace segmerge
