// An index from text keys to dense ids 0, 1, 2, ... in order of first
// insertion. Keys are copied once, into one contiguous arena, and looked up
// by borrowed view without a copy. Open addressing with linear probing over
// a flat slot array keeps a lookup to one or two cache lines, which is what
// dominates a tally of millions of lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace segmerge {

class TextIndex {
 public:
  TextIndex();

  // Returns the id of `key`, adding it with the next id if it is new.
  uint64_t Intern(std::string_view key);

  size_t size() const { return keys_.size(); }
  std::string_view Key(uint64_t id) const {
    return std::string_view(arena_.data() + keys_[id].start, keys_[id].size);
  }

  // Forgets every key; keeps the memory for reuse.
  void Clear();

  static uint64_t Hash(std::string_view key);

 private:
  struct Slot {
    uint64_t hash;
    uint64_t id;  // kEmpty when unused
  };
  static constexpr uint64_t kEmpty = ~uint64_t{0};

  void Grow();

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  struct KeyRef {
    uint64_t start;  // in arena_
    uint64_t size;
  };
  std::vector<KeyRef> keys_;  // by id
  std::string arena_;
};

}  // namespace segmerge
