#include "text_index.h"

#include <cstring>

namespace segmerge {

namespace {

constexpr size_t kInitialSlots = 64;

uint64_t Load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

uint64_t Load4(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

}  // namespace

TextIndex::TextIndex() : slots_(kInitialSlots, Slot{0, kEmpty}) {}

uint64_t TextIndex::Hash(std::string_view key) {
  // Gene names and labels are short: up to 16 bytes take two loads, which may
  // overlap, and no loop.
  const char* p = key.data();
  const size_t n = key.size();
  uint64_t a, b;
  if (n >= 8) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    for (size_t i = 0; i + 8 < n; i += 8) h = Mix(h ^ Load8(p + i));
    a = h ^ Load8(p + n - 8);
    b = n;
  } else if (n >= 4) {
    a = Load4(p);
    b = Load4(p + n - 4);
  } else if (n > 0) {
    a = static_cast<unsigned char>(p[0]) |
        static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
        static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
    b = 0;
  } else {
    a = b = 0;
  }
  return Mix((a * 0x9E3779B97F4A7C15ull) ^ (b + (uint64_t{n} << 32)) ^ (b << 7));
}

uint64_t TextIndex::Intern(std::string_view key) {
  const uint64_t hash = Hash(key);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.id == kEmpty) {
      const uint64_t id = keys_.size();
      slot = Slot{hash, id};
      keys_.push_back(KeyRef{arena_.size(), key.size()});
      arena_.append(key);
      if (keys_.size() * 2 > slots_.size()) Grow();
      return id;
    }
    if (slot.hash == hash && Key(slot.id) == key) return slot.id;
  }
}

void TextIndex::Grow() {
  std::vector<Slot> old(slots_.size() * 2, Slot{0, kEmpty});
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.id == kEmpty) continue;
    size_t i = s.hash & mask;
    while (slots_[i].id != kEmpty) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void TextIndex::Clear() {
  // Only the slots in use are reset, found again by their keys, so that an
  // index once grown large stays cheap to clear when it holds a few keys.
  const size_t mask = slots_.size() - 1;
  for (uint64_t id = 0; id < keys_.size(); ++id) {
    size_t i = Hash(Key(id)) & mask;
    while (slots_[i].id != id) i = (i + 1) & mask;
    slots_[i].id = kEmpty;
  }
  keys_.clear();
  arena_.clear();
}

}  // namespace segmerge
