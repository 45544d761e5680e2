// The order of names, as unsigned bytes with a name before any longer name
// that it begins, for the rows of the table and the files of a directory.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "padded_text.h"
#include "simd.h"

namespace segmerge {

// A name's first 16 bytes as two numbers that compare as the bytes do, a
// shorter name's missing bytes counting as zeros: sorting by them nearly
// always settles the order without reading the names again, and a tie is
// settled by the whole names.
struct SortWords {
  uint64_t high = 0, low = 0;
  SortWords() = default;
  explicit SortWords(std::string_view name) : SortWords(HeadOf(name)) {}
  // From a name's head, which holds those bytes already.
  explicit SortWords(const TextHead& head)
      : high(BigEndian(head.front)), low(BigEndian(head.middle)) {}
  bool operator==(const SortWords&) const = default;
};

namespace name_order {

struct Keyed {
  SortWords words;
  size_t item;
};

// Which bytes of the sort words of keys[0, n) are not alike in every key, as
// the bits of two words: a pass over a byte that every key shares would
// change nothing.
struct Differing {
  uint64_t high = 0, low = 0;
};
inline Differing DifferingBytes(const Keyed* keys, size_t n) {
  uint64_t anyHigh = 0, allHigh = ~uint64_t{0}, anyLow = 0, allLow = ~uint64_t{0};
  for (size_t i = 0; i < n; ++i) {
    anyHigh |= keys[i].words.high;
    allHigh &= keys[i].words.high;
    anyLow |= keys[i].words.low;
    allLow &= keys[i].words.low;
  }
  return {anyHigh ^ allHigh, anyLow ^ allLow};
}

// One pass: the n keys at `from` placed at `to` by their byte at `shift` of
// `word`, stably. After it, ends[b] is where the keys of byte b end in `to`,
// and those of byte b + 1 begin.
using ByteEnds = std::array<size_t, 256>;
inline void PlaceByByte(const Keyed* from, Keyed* to, size_t n, uint64_t SortWords::*word,
                        int shift, ByteEnds& ends) {
  ends.fill(0);
  for (size_t i = 0; i < n; ++i) ++ends[(from[i].words.*word >> shift) & 0xFF];
  size_t sum = 0;
  for (size_t& at : ends) sum += std::exchange(at, sum);
  for (size_t i = 0; i < n; ++i) to[ends[(from[i].words.*word >> shift) & 0xFF]++] = from[i];
}

// Sorts keys[0, n) by their sort words, stably, a byte at a time from the last, over
// the bytes in `differing` only; `scratch` has room for n keys.
inline void SortByBytes(Keyed* keys, Keyed* scratch, size_t n, Differing differing) {
  Keyed* from = keys;
  Keyed* to = scratch;
  ByteEnds ends;
  for (int shift = 0; shift < 64; shift += 8) {
    if ((differing.low >> shift & 0xFF) == 0) continue;
    PlaceByByte(from, to, n, &SortWords::low, shift, ends);
    std::swap(from, to);
  }
  for (int shift = 0; shift < 64; shift += 8) {
    if ((differing.high >> shift & 0xFF) == 0) continue;
    PlaceByByte(from, to, n, &SortWords::high, shift, ends);
    std::swap(from, to);
  }
  if (from != keys) std::copy(from, from + n, keys);
}

// Sorts `keyed` by its sort words, stably. Each pass counts the keys by a byte, then
// places them; no branch depends on how two names compare, which a
// comparison sort mispredicts every other time. The first pass takes the
// first byte that is not alike in every key and parts the keys by it; each
// part is then sorted from its last byte, over the bytes that differ within
// it. A few names unlike the rest, such as a header among gene ids that share
// their first eight bytes, then cost one pass, not a pass for every byte in
// which they differ.
inline void RadixSort(std::vector<Keyed>& keyed) {
  const size_t n = keyed.size();
  if (n < 2) return;
  const Differing differing = DifferingBytes(keyed.data(), n);
  if (differing.high == 0 && differing.low == 0) return;
  // The first differing byte is the highest set bit's byte, the words
  // holding the bytes from the first at their top.
  const bool inHigh = differing.high != 0;
  const uint64_t bits = inHigh ? differing.high : differing.low;
  const int shift = (63 - std::countl_zero(bits)) / 8 * 8;
  std::vector<Keyed> scratch(n);
  ByteEnds ends;
  PlaceByByte(keyed.data(), scratch.data(), n, inHigh ? &SortWords::high : &SortWords::low, shift,
              ends);
  keyed.swap(scratch);
  for (size_t b = 0, begin = 0; b < ends.size(); begin = ends[b++]) {
    const size_t size = ends[b] - begin;
    if (size < 2) continue;
    Keyed* const part = keyed.data() + begin;
    SortByBytes(part, scratch.data() + begin, size, DifferingBytes(part, size));
  }
}

}  // namespace name_order

// Sorts `items` by nameOf(item) in that order; wordsOf(item) must give
// SortWords(nameOf(item)), from wherever it is cheapest to have.
template <typename T, typename NameOf, typename WordsOf>
void SortByName(std::vector<T>& items, NameOf nameOf, WordsOf wordsOf) {
  std::vector<name_order::Keyed> keyed;
  keyed.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) keyed.push_back({wordsOf(items[i]), i});
  name_order::RadixSort(keyed);
  // Names alike in their first 16 bytes, by the whole names.
  for (auto from = keyed.begin(); from != keyed.end();) {
    auto to = from + 1;
    while (to != keyed.end() && to->words == from->words) ++to;
    if (to - from > 1) {
      // std::string_view compares as unsigned char: plain byte order.
      std::sort(from, to, [&](const auto& a, const auto& b) {
        return std::string_view(nameOf(items[a.item])) < std::string_view(nameOf(items[b.item]));
      });
    }
    from = to;
  }
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const auto& k : keyed) sorted.push_back(std::move(items[k.item]));
  items = std::move(sorted);
}

template <typename T, typename NameOf>
void SortByName(std::vector<T>& items, NameOf nameOf) {
  SortByName(items, nameOf, [&](const T& item) { return SortWords(nameOf(item)); });
}

}  // namespace segmerge
