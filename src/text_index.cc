#include "text_index.h"

#include <algorithm>

namespace segmerge {

namespace {

constexpr size_t kInitialGroups = 16;

}  // namespace

TextList::TextList(uint32_t maxTexts) : maxTexts_(maxTexts), starts_{0}, arena_(kSlack, '\0') {}

uint32_t TextList::Append(std::initializer_list<std::string_view> parts) {
  if (size() >= maxTexts_) return kNoId;
  arena_.resize(starts_.back());  // the slack goes after the new text
  for (const std::string_view part : parts) arena_.append(part);
  starts_.push_back(arena_.size());
  arena_.append(kSlack, '\0');
  return static_cast<uint32_t>(size() - 1);
}

TextIndex::TextIndex(uint32_t maxKeys)
    : maxKeys_(maxKeys),
      slots_(kInitialGroups * kGroup, 0),
      groupMask_(kInitialGroups - 1),
      idMask_(static_cast<uint32_t>(kInitialGroups * kGroup - 1)),
      keys_(maxKeys) {}

uint32_t TextIndex::Intern(std::string_view key, const KeyHead& head, uint64_t hash) {
  const uint32_t tag = TagOf(hash, ~idMask_);
  for (uint64_t g = hash & groupMask_;; g = (g + 1) & groupMask_) {
    uint32_t* const group = &slots_[g * kGroup];
    for (size_t q = 0; q < kGroup; ++q) {
      const uint32_t slot = group[q];
      if (slot == 0) return Insert(key, head, hash, &group[q]);
      if ((slot & ~idMask_) != tag) continue;
      const uint32_t id = (slot & idMask_) - 1;
      if (Holds(records_[id], id, head, key)) {
        ++records_[id].count;
        return id;
      }
    }
  }
}

uint32_t TextIndex::Insert(std::string_view key, const KeyHead& head, uint64_t hash,
                           uint32_t* slot) {
  if (records_.size() >= maxKeys_) return kNoId;
  const auto id = static_cast<uint32_t>(records_.size());
  keys_.Append({key});
  records_.push_back({head, 1});
  *slot = TagOf(hash, ~idMask_) | (id + 1);
  if (records_.size() * 2 > slots_.size()) Grow();
  return id;
}

void TextIndex::Grow() {
  // Twice the slots, and one more bit for ids; every key is placed anew, in
  // the order of its id, from its record.
  const size_t slots = slots_.size() * 2;
  slots_.assign(slots, 0);
  groupMask_ = slots / kGroup - 1;
  idMask_ = slots - 1 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(slots - 1);
  for (uint32_t id = 0; id < records_.size(); ++id) {
    const uint64_t hash = KeyHash(records_[id].head, Key(id));
    for (uint64_t g = hash & groupMask_;; g = (g + 1) & groupMask_) {
      uint32_t* const group = &slots_[g * kGroup];
      uint32_t* const free = std::find(group, group + kGroup, 0u);
      if (free != group + kGroup) {
        *free = TagOf(hash, ~idMask_) | (id + 1);
        break;
      }
    }
  }
}

}  // namespace segmerge
