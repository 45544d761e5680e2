#include "text_index.h"

namespace segmerge {

namespace {

constexpr size_t kInitialSlots = 64;

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

}  // namespace

TextIndex::TextIndex(uint32_t maxKeys)
    : maxKeys_(maxKeys), slots_(kInitialSlots, 0), arena_(kKeySlack, '\0') {}

uint64_t TextIndex::Hash(std::string_view key) {
  // Gene names and labels are short: up to 16 bytes take two loads, which may
  // overlap, and no loop; a longer key folds in 16 bytes a round.
  const char* p = key.data();
  const size_t n = key.size();
  uint64_t a, b;
  if (n > 16) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    for (size_t i = 0; i + 16 < n; i += 16) h = Mix(h ^ Load8(p + i) ^ (Load8(p + i + 8) << 1));
    a = h ^ Load8(p + n - 16);
    b = Load8(p + n - 8);
  } else if (n >= 8) {
    a = Load8(p);
    b = Load8(p + n - 8);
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

uint32_t TextIndex::Insert(std::string_view key, uint64_t tag, size_t i) {
  // A new key: its record goes at the end of the arena.
  if (records_.size() >= maxKeys_) return kNoId;
  const uint32_t id = static_cast<uint32_t>(records_.size());
  const uint64_t offset = arena_.size() - kKeySlack;
  const uint64_t size = key.size();
  arena_.resize(offset);
  arena_.append(reinterpret_cast<const char*>(&size), sizeof size);
  arena_.append(reinterpret_cast<const char*>(&id), sizeof id);
  const uint64_t count = 1;
  arena_.append(reinterpret_cast<const char*>(&count), sizeof count);
  arena_.append(key);
  arena_.append(kKeySlack, '\0');
  records_.push_back(offset);
  slots_[i] = tag | (offset + 1);
  if (records_.size() * 2 > slots_.size()) Grow();
  return id;
}

void TextIndex::Grow() {
  std::vector<uint64_t> old(slots_.size() * 2, 0);
  old.swap(slots_);
  const size_t mask = slots_.size() - 1;
  for (const uint64_t slot : old) {
    if (slot == 0) continue;
    size_t i = Hash(KeyAt((slot & kOffsetMask) - 1)) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void TextIndex::Clear() {
  // Only the slots in use are reset, found again through their keys, so that
  // an index once grown large stays cheap to clear when it holds a few keys.
  // The search passes over slots already cleared: every key is still there.
  const size_t mask = slots_.size() - 1;
  for (const uint64_t offset : records_) {
    size_t i = Hash(KeyAt(offset)) & mask;
    while ((slots_[i] & kOffsetMask) != offset + 1) i = (i + 1) & mask;
    slots_[i] = 0;
  }
  records_.clear();
  arena_.assign(kKeySlack, '\0');
}

TextList::TextList(uint32_t maxTexts)
    : maxTexts_(maxTexts), starts_{0}, arena_(TextIndex::kKeySlack, '\0') {}

uint32_t TextList::Append(std::initializer_list<std::string_view> parts) {
  if (size() >= maxTexts_) return TextIndex::kNoId;
  arena_.resize(starts_.back());  // the slack goes after the new text
  for (const std::string_view part : parts) arena_.append(part);
  starts_.push_back(arena_.size());
  arena_.append(TextIndex::kKeySlack, '\0');
  return static_cast<uint32_t>(size() - 1);
}

}  // namespace segmerge
