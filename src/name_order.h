// The order of names, as unsigned bytes with a name before any longer name
// that it begins, for the rows of the table and the files of a directory.
#pragma once

#include <algorithm>
#include <compare>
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
  explicit NamePrefix(std::string_view name) {
    unsigned char bytes[16] = {};
    if (!name.empty()) std::memcpy(bytes, name.data(), std::min<size_t>(name.size(), 16));
    for (size_t i = 0; i < 8; ++i) {
      high = high << 8 | bytes[i];
      low = low << 8 | bytes[8 + i];
    }
  }
  auto operator<=>(const NamePrefix&) const = default;
};

// Sorts `items` by nameOf(item) in that order.
template <typename T, typename NameOf>
void SortByName(std::vector<T>& items, NameOf nameOf) {
  std::vector<std::pair<NamePrefix, size_t>> keyed;
  keyed.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) keyed.emplace_back(NamePrefix(nameOf(items[i])), i);
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    // std::string_view compares as unsigned char: plain byte order.
    return std::string_view(nameOf(items[a.second])) < std::string_view(nameOf(items[b.second]));
  });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const auto& k : keyed) sorted.push_back(std::move(items[k.second]));
  items = std::move(sorted);
}

}  // namespace segmerge
