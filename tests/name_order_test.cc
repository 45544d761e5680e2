#include "name_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace segmerge {
namespace {

// The radix order against the plain byte order of std::string, on names
// shaped as gene lists come: ids sharing their first bytes with a few names
// unlike them, short symbols, names alike in their first 16 bytes or more,
// prefixes of one another, empty names, and bytes past 0x7F.
TEST(NameOrderTest, SortsInThePlainByteOrder) {
  std::mt19937 rng(11);
  const auto randomText = [&](size_t size, std::string_view alphabet) {
    std::string text;
    for (size_t i = 0; i < size; ++i) text += alphabet[rng() % alphabet.size()];
    return text;
  };
  const std::string_view digits = "0123456789";
  const std::string_view symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.";
  const std::string_view odd = std::string_view("a\0\x7F\x80\xFF", 5);
  const struct Shape {
    const char* name;
    std::function<std::string()> make;
  } shapes[] = {
      {"ids with a few others",
       [&] {
         return rng() % 500 == 0
                    ? randomText(rng() % 10, symbols)
                    : "ENSG0000" + randomText(7, digits) +
                          (rng() % 3 == 0 ? "." + randomText(1 + rng() % 2, digits) : "");
       }},
      {"short symbols", [&] { return randomText(1 + rng() % 9, symbols); }},
      {"alike past 16 bytes",
       [&] {
         return "ABCDEFGHIJKLMNOP" + randomText(rng() % 4, "ab") + randomText(rng() % 3, odd);
       }},
      {"odd bytes of every length", [&] { return randomText(rng() % 20, odd); }},
  };
  for (const Shape& shape : shapes) {
    for (const size_t count : {0, 1, 2, 3, 40, 3000}) {
      std::vector<std::string> names;
      for (size_t i = 0; i < count; ++i) names.push_back(shape.make());
      std::sort(names.begin(), names.end());
      names.erase(std::unique(names.begin(), names.end()), names.end());
      std::vector<std::string> sorted = names;
      std::shuffle(sorted.begin(), sorted.end(), rng);
      // The indexes of the shuffled names, in 32 bits as genes' ids are,
      // with their words from a head, as the names' index gives them.
      const std::vector<uint32_t> order = SortedByName<uint32_t>(
          sorted.size(), [&](uint32_t i) -> std::string_view { return sorted[i]; },
          [&](uint32_t i) { return SortWords(HeadOf(sorted[i])); });
      std::vector<std::string> byIndex;
      for (const uint32_t i : order) byIndex.push_back(sorted[i]);
      ASSERT_EQ(byIndex, names) << shape.name << ", " << count << " names, by index";
      SortByName(sorted, [](const std::string& name) -> std::string_view { return name; });
      ASSERT_EQ(sorted, names) << shape.name << ", " << count << " names";
    }
  }
}

}  // namespace
}  // namespace segmerge
