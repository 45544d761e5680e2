// Texts by dense ids, copied one after another into one block, each
// followed by the slack of a padded text: the names and cluster labels that
// the indexes hold, and the files' labels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "grow_array.h"
#include "key_head.h"
#include "out_of_memory.h"
#include "padded_text.h"

namespace segmerge {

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

}  // namespace segmerge
