// The order of names, as unsigned bytes with a name before any longer name
// that it begins, for the rows of the table and the files of a directory.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace segmerge {

// A name's first 16 bytes as two numbers that compare as the bytes do, a
// shorter name's missing bytes counting as zeros: sorting by them nearly
// always settles the order without reading the names again, and a tie is
// settled by the whole names.
struct NamePrefix {
  uint64_t high = 0, low = 0;
  NamePrefix() = default;
  explicit NamePrefix(std::string_view name) {
    char bytes[16] = {};
    if (!name.empty()) std::memcpy(bytes, name.data(), std::min<size_t>(name.size(), 16));
    uint64_t first, second;
    std::memcpy(&first, bytes, 8);
    std::memcpy(&second, bytes + 8, 8);
    *this = FromWords(first, second);
  }
  // From a name's first 16 bytes as two words loaded from memory, zero past
  // the name's end.
  static NamePrefix FromWords(uint64_t first, uint64_t second) {
    NamePrefix prefix;
    prefix.high = BigEndian(first);
    prefix.low = BigEndian(second);
    return prefix;
  }
  bool operator==(const NamePrefix&) const = default;

 private:
  // A word as loaded from memory, made to compare as its bytes do: a byte
  // swap where the host puts the first byte lowest, which compilers make one
  // instruction.
  static uint64_t BigEndian(uint64_t x) {
    if constexpr (std::endian::native == std::endian::big) return x;
    x = (x & 0x00FF00FF00FF00FFull) << 8 | (x >> 8 & 0x00FF00FF00FF00FFull);
    x = (x & 0x0000FFFF0000FFFFull) << 16 | (x >> 16 & 0x0000FFFF0000FFFFull);
    return x << 32 | x >> 32;
  }
};

namespace name_order {

struct Keyed {
  NamePrefix prefix;
  size_t item;
};

// Sorts `keyed` by prefix, stably, a byte at a time from the last: only the
// bytes that are not alike in every key take a pass, and names share most
// of theirs. Each pass counts the keys by the byte, then places them. No
// branch depends on how two names compare, which a comparison sort
// mispredicts every other time.
inline void RadixSort(std::vector<Keyed>& keyed) {
  if (keyed.size() < 2) return;
  uint64_t anyHigh = 0, allHigh = ~uint64_t{0}, anyLow = 0, allLow = ~uint64_t{0};
  for (const Keyed& k : keyed) {
    anyHigh |= k.prefix.high;
    allHigh &= k.prefix.high;
    anyLow |= k.prefix.low;
    allLow &= k.prefix.low;
  }
  std::vector<Keyed> placed(keyed.size());
  const auto pass = [&](uint64_t NamePrefix::*word, int shift) {
    size_t at[256] = {};
    for (const Keyed& k : keyed) ++at[(k.prefix.*word >> shift) & 0xFF];
    size_t sum = 0;
    for (size_t& a : at) sum += std::exchange(a, sum);
    for (const Keyed& k : keyed) placed[at[(k.prefix.*word >> shift) & 0xFF]++] = k;
    keyed.swap(placed);
  };
  for (int shift = 0; shift < 64; shift += 8) {
    if (((anyLow ^ allLow) >> shift & 0xFF) != 0) pass(&NamePrefix::low, shift);
  }
  for (int shift = 0; shift < 64; shift += 8) {
    if (((anyHigh ^ allHigh) >> shift & 0xFF) != 0) pass(&NamePrefix::high, shift);
  }
}

}  // namespace name_order

// Sorts `items` by nameOf(item) in that order; prefixOf(item) must give
// NamePrefix(nameOf(item)), from wherever it is cheapest to have.
template <typename T, typename NameOf, typename PrefixOf>
void SortByName(std::vector<T>& items, NameOf nameOf, PrefixOf prefixOf) {
  std::vector<name_order::Keyed> keyed;
  keyed.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) keyed.push_back({prefixOf(items[i]), i});
  name_order::RadixSort(keyed);
  // Names alike in their first 16 bytes, by the whole names.
  for (auto from = keyed.begin(); from != keyed.end();) {
    auto to = from + 1;
    while (to != keyed.end() && to->prefix == from->prefix) ++to;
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
  SortByName(items, nameOf, [&](const T& item) { return NamePrefix(nameOf(item)); });
}

}  // namespace segmerge
