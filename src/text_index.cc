#include "text_index.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <span>

#include "host.h"

namespace segmerge {

HashKey HashKey::ForRun() {
  uint64_t words[3];
  if (!host::RandomBytes(std::as_writable_bytes(std::span(words)))) {
    // No random source: where the host placed the stack, the heap and the
    // program, which a host that randomizes its layout draws anew for each
    // run, and the clock, each mixed into every word.
    const auto stack = reinterpret_cast<uintptr_t>(&words);
    const std::unique_ptr<char> block = std::make_unique<char>();
    const auto heap = reinterpret_cast<uintptr_t>(block.get());
    const auto code = reinterpret_cast<uintptr_t>(&HashKey::ForRun);
    const auto now =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const HashKey fixed;
    uint64_t mixed = now;
    for (uint64_t& word : words) {
      mixed = Mix(mixed ^ stack ^ fixed.front, heap ^ code ^ fixed.middle);
      word = mixed;
    }
  }
  return {words[0], words[1], words[2] | 1};
}

TextList::TextList(uint32_t maxTexts) : maxTexts_(maxTexts) { starts_.push_back(0); }

uint32_t TextList::AppendLong(std::string_view text) { return Append({text}); }

size_t TextIndex::GroupsFor(size_t texts) {
  const size_t slots = std::bit_ceil(std::max(texts, kFewTexts) * 2);
  static_assert(!OverHalfFull(kFewTexts, kFewTexts * 2));
  return slots / kGroup;
}

TextIndex::TextIndex(uint32_t maxTexts, size_t initialTexts, const HashKey& hashKey)
    : maxTexts_(maxTexts),
      hashKey_(hashKey),
      slots_(GroupsFor(initialTexts) * kGroup),
      groupMask_(GroupsFor(initialTexts) - 1),
      idMask_(static_cast<uint32_t>(GroupsFor(initialTexts) * kGroup - 1)),
      texts_(maxTexts) {
  // Texts land all over the slots: a few hundred reach every page of tens of
  // thousands of slots, so their pages are made resident at once.
  host::Prefault(slots_.data(), slots_.size() * sizeof(uint32_t));
  // Records are copied each time their array grows, onto pages touched anew:
  // room for as many as the slots take from the start, which costs address
  // space only until records are written.
  records_.reserve(initialTexts);
}

// Inline in Intern, its one caller: a file of new gene names adds one at
// every few lines.
inline uint32_t TextIndex::Insert(std::string_view text, const TextHead& head, uint64_t hash,
                                  uint32_t* slot) {
  if (records_.size() >= maxTexts_) return kNoId;
  const auto id = static_cast<uint32_t>(records_.size());
  texts_.Append(text, head);
  if (records_.size() == recordsReady_) [[unlikely]]
    ReadyRecords();
  records_.push_back({head, 1});
  *slot = TagOf(hash, ~idMask_) | (id + 1);
  if (OverHalfFull(records_.size(), slots_.size())) Grow();
  return id;
}

void TextIndex::EndLookups() {
  slots_ = {};
  const size_t size = records_.size();
  host::Discard(records_.data() + size, (records_.capacity() - size) * sizeof(Record));
  recordsReady_ = size;
  texts_.Settle();
}

void TextIndex::ReadyRecords() {
  // Past the room, the records are copied onto pages that the copy touches;
  // the window then starts in the new room, a record later.
  const size_t size = records_.size();
  const size_t ahead = std::min(records_.capacity(), size + kPrefaultAhead / sizeof(Record));
  if (ahead > size) host::Prefault(records_.data() + size, (ahead - size) * sizeof(Record));
  recordsReady_ = std::max(ahead, size + 1);
}

uint32_t TextIndex::Intern(std::string_view text, const TextHead& head, uint64_t hash) {
  const uint32_t tag = TagOf(hash, ~idMask_);
  // The first slot that is empty, or that holds the text.
  uint32_t* const slot = Probe(slots_.data(), groupMask_, hash & groupMask_, [&](uint32_t* group) {
    for (size_t q = 0; q < kGroup; ++q) {
      const uint32_t held = group[q];
      if (held == 0) return &group[q];
      if ((held & ~idMask_) != tag) continue;
      const uint32_t id = (held & idMask_) - 1;
      if (Holds(records_[id], id, head, text)) return &group[q];
    }
    return static_cast<uint32_t*>(nullptr);
  });
  if (*slot == 0) return Insert(text, head, hash, slot);
  const uint32_t id = (*slot & idMask_) - 1;
  ++records_[id].count;
  return id;
}

void TextIndex::Grow() {
  // Twice the slots, and one more bit for ids; every text is placed anew, in
  // the order of its id, from its record.
  const size_t slots = slots_.size() * 2;
  // Past half full, the texts land on every page of the new slots.
  slots_ = LargeArray<uint32_t>(slots);
  host::Prefault(slots_.data(), slots * sizeof(uint32_t));
  groupMask_ = slots / kGroup - 1;
  idMask_ = slots - 1 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(slots - 1);
  for (uint32_t id = 0; id < records_.size(); ++id) {
    const uint64_t hash = Hash(records_[id].head, Text(id));
    uint32_t* const free = Probe(slots_.data(), groupMask_, hash & groupMask_, [](uint32_t* group) {
      uint32_t* const empty = std::find(group, group + kGroup, 0u);
      return empty != group + kGroup ? empty : nullptr;
    });
    *free = TagOf(hash, ~idMask_) | (id + 1);
  }
}

}  // namespace segmerge
