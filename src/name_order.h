// The order of names, as unsigned bytes with a name before any longer name
// that it begins, for the rows of the table and the files of a directory.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "checks.h"
#include "grow_array.h"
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

// Which bytes of the sort words of some names are not alike in all of them,
// as the bits of two words: a pass over a byte that every name shares would
// change nothing.
struct Differing {
  uint64_t high = 0, low = 0;
};
template <typename Index, typename WordsOf>
Differing DifferingBytes(const Index* indexes, size_t n, const WordsOf& wordsOf) {
  uint64_t anyHigh = 0, allHigh = ~uint64_t{0}, anyLow = 0, allLow = ~uint64_t{0};
  for (size_t i = 0; i < n; ++i) {
    const SortWords words = wordsOf(indexes[i]);
    anyHigh |= words.high;
    allHigh &= words.high;
    anyLow |= words.low;
    allLow &= words.low;
  }
  return {anyHigh ^ allHigh, anyLow ^ allLow};
}

// One pass: the n indexes at `from` distributed to `to` by their name's byte at
// `shift` of its high (kHigh) or low sort word, stably. After it, ends[b]
// is where the indexes of byte b end in `to`, and those of byte b + 1 begin.
using ByteEnds = std::array<size_t, 256>;
template <bool kHigh, typename Index, typename WordsOf>
void DistributeByByte(const Index* from, Index* to, size_t n, const WordsOf& wordsOf, int shift,
                      ByteEnds& ends) {
  const auto byteOf = [&](Index index) {
    const SortWords words = wordsOf(index);
    return ((kHigh ? words.high : words.low) >> shift) & 0xFF;
  };
  ends.fill(0);
  for (size_t i = 0; i < n; ++i) ++ends[byteOf(from[i])];
  size_t sum = 0;
  for (size_t& at : ends) sum += std::exchange(at, sum);
  for (size_t i = 0; i < n; ++i) to[ends[byteOf(from[i])]++] = from[i];
}
template <typename Index, typename WordsOf>
void DistributeByByte(const Index* from, Index* to, size_t n, const WordsOf& wordsOf, bool high,
                      int shift, ByteEnds& ends) {
  if (high) {
    DistributeByByte<true>(from, to, n, wordsOf, shift, ends);
  } else {
    DistributeByByte<false>(from, to, n, wordsOf, shift, ends);
  }
}

// Sorts indexes[0, n) by their sort words, stably, a byte at a time from the
// last, over the bytes in `differing` only; `scratch` has room for n.
template <typename Index, typename WordsOf>
void SortByBytes(Index* indexes, Index* scratch, size_t n, const WordsOf& wordsOf,
                 Differing differing) {
  Index* from = indexes;
  Index* to = scratch;
  ByteEnds ends;
  for (const bool high : {false, true}) {
    const uint64_t bits = high ? differing.high : differing.low;
    for (int shift = 0; shift < 64; shift += 8) {
      if ((bits >> shift & 0xFF) == 0) continue;
      DistributeByByte(from, to, n, wordsOf, high, shift, ends);
      std::swap(from, to);
    }
  }
  if (from != indexes) std::copy(from, from + n, indexes);
}

// The indexes 0 .. n-1 sorted by their sort words, stably. Each pass counts
// the indexes by a byte, then distributes them; no branch depends on how two
// names compare, which a comparison sort mispredicts every other time. The
// first pass takes the first byte that is not alike in every name and parts
// the indexes by it; each part is then sorted from its last byte, over the
// bytes that differ within it. A few names unlike the rest, such as a header
// among gene ids that share their first eight bytes, then cost one pass, not
// a pass for every byte in which they differ. Only the indexes move: the
// words are read where the caller keeps them, and the sort takes two
// indexes' worth of memory for each name.
template <typename Index, typename WordsOf>
std::vector<Index> RadixSort(size_t n, const WordsOf& wordsOf) {
  CheckRule(n == 0 || n - 1 <= std::numeric_limits<Index>::max(),
            "the sort's index type holds every index below n");
  std::vector<Index> indexes;
  ReserveWhole(indexes, n);
  for (size_t i = 0; i < n; ++i) indexes.push_back(static_cast<Index>(i));
  const Differing differing = DifferingBytes(indexes.data(), n, wordsOf);
  if (differing.high == 0 && differing.low == 0) return indexes;
  // The first differing byte is the highest set bit's byte, the words
  // holding the bytes from the first at their top.
  const bool inHigh = differing.high != 0;
  const uint64_t bits = inHigh ? differing.high : differing.low;
  const int shift = (63 - std::countl_zero(bits)) / 8 * 8;
  std::vector<Index> scratch;
  ReserveWhole(scratch, n);
  scratch.resize(n);
  ByteEnds ends;
  DistributeByByte(indexes.data(), scratch.data(), n, wordsOf, inHigh, shift, ends);
  indexes.swap(scratch);
  for (size_t b = 0, begin = 0; b < ends.size(); begin = ends[b++]) {
    const size_t size = ends[b] - begin;
    if (size < 2) continue;
    Index* const part = indexes.data() + begin;
    SortByBytes(part, scratch.data() + begin, size, wordsOf, DifferingBytes(part, size, wordsOf));
  }
  return indexes;
}

}  // namespace name_order

// The indexes 0 .. n-1 in the order of the names they stand for: nameOf(i)
// gives name i, and wordsOf(i) must give SortWords(nameOf(i)), from
// wherever it is cheapest to have. `Index` holds every index below n.
template <typename Index, typename NameOf, typename WordsOf>
std::vector<Index> SortedByName(size_t n, NameOf nameOf, WordsOf wordsOf) {
  std::vector<Index> sorted = name_order::RadixSort<Index>(n, wordsOf);
  // Names alike in their first 16 bytes, by the whole names.
  for (auto from = sorted.begin(); from != sorted.end();) {
    const SortWords words = wordsOf(*from);
    auto to = from + 1;
    while (to != sorted.end() && wordsOf(*to) == words) ++to;
    if (to - from > 1) {
      // std::string_view compares as unsigned char: plain byte order.
      std::sort(from, to, [&](Index a, Index b) {
        return std::string_view(nameOf(a)) < std::string_view(nameOf(b));
      });
    }
    from = to;
  }
  return sorted;
}

// Sorts `items` by nameOf(item) in that order.
template <typename T, typename NameOf>
void SortByName(std::vector<T>& items, NameOf nameOf) {
  // The words of every item at hand, read at every pass.
  std::vector<SortWords> words;
  ReserveWhole(words, items.size());
  for (const T& item : items) words.emplace_back(nameOf(item));
  const std::vector<size_t> order = SortedByName<size_t>(
      items.size(), [&](size_t i) { return nameOf(items[i]); }, [&](size_t i) { return words[i]; });
  std::vector<T> sorted;
  ReserveWhole(sorted, items.size());
  for (const size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

}  // namespace segmerge
