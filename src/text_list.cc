/*
 * Starts the list empty and grows its arena when an append lacks room.
 */
#include "text_list.h"

#include <algorithm>

namespace segmerge {

// The leading 0 is text 0's start; without it size() would wrap below zero.
TextList::TextList(uint32_t maxTexts) : maxTexts_(maxTexts) { starts_.push_back(0); }

uint32_t TextList::AppendLong(std::string_view text) { return Append({text}); }

void TextList::Reserve(uint64_t bytes) {
  // At least doubles, so that appends seldom move the arena: needing 5000 bytes at capacity 4096
  // asks for 8192.
  arena_.reserve(MemorySize(std::max({bytes, MulSizes(arena_.capacity(), 2), uint64_t{4096}})));
}

}  // namespace segmerge
