#include "grow_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace segmerge {
namespace {

struct Pair {
  uint32_t low;
  uint32_t high;
};

// Each recoded value goes over bytes of the values before it; a value
// written before its own was read would come back wrong. Sizes from none to
// a block that the C library maps on its own and shrinks by its pages.
TEST(GrowArrayTest, RecodedValuesTakeTheMemoryOfTheOnesTheyReplace) {
  for (const size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{4096}, size_t{300000}}) {
    GrowArray<Pair> pairs;
    for (size_t i = 0; i < n; ++i) {
      pairs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(3 * i + 1)});
    }
    GrowArray<uint32_t> codes =
        std::move(pairs).Recoded<uint32_t>([](Pair p) { return p.high - p.low; });
    EXPECT_EQ(pairs.size(), 0u);
    ASSERT_EQ(codes.size(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(codes[i], 2 * i + 1) << n << " at " << i;
    // The recoded array grows on as any other.
    codes.push_back(7);
    EXPECT_EQ(codes.back(), 7u);
    EXPECT_EQ(codes[n / 2], n == 0 ? 7u : 2 * (n / 2) + 1);
  }
}

// Settling gives back the room made ready past the values, but never the
// values, nor the ones past them that it is asked to keep: here whole pages
// of them, of any page size up to 64 KiB.
TEST(GrowArrayTest, SettlingKeepsTheValuesAndWhatItIsAskedToKeep) {
  constexpr size_t kPast = 3 << 16;
  for (const size_t keep : {size_t{0}, kPast, size_t{1} << 22}) {
    GrowArray<char> bytes;
    const std::string text(200000, 'v');
    char* const room = bytes.Room(text.size() + kPast);
    std::copy(text.begin(), text.end(), room);
    std::fill(room + text.size(), room + text.size() + kPast, 's');
    bytes.Extend(text.size());
    bytes.Settle(keep);
    ASSERT_EQ(std::string(bytes.data(), bytes.size()), text);
    if (keep >= kPast) {
      EXPECT_EQ(std::string(bytes.data() + text.size(), kPast), std::string(kPast, 's'));
    }
    bytes.push_back('w');
    EXPECT_EQ(bytes.back(), 'w');
    EXPECT_EQ(bytes[0], 'v');
  }
}

}  // namespace
}  // namespace segmerge
