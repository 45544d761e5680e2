#include "large_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace segmerge {
namespace {

TEST(LargeArrayTest, ArraysAroundTheHugePageSizeAreZeroedAndApart) {
  // Sizes below, at and past a huge page (2 MiB), all alive at once: each is
  // zeroed, holds what is written to it, and overlaps no other.
  const size_t words[] = {1,
                          1000,
                          (size_t{2} << 20) / 4 - 1,
                          (size_t{2} << 20) / 4,
                          (size_t{2} << 20) / 4 + 1,
                          (size_t{5} << 20) / 4};
  std::vector<LargeArray<uint32_t>> arrays;
  for (const size_t n : words) {
    LargeArray<uint32_t> a(n);
    ASSERT_EQ(a.size(), n);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(a[i], 0u) << n << " at " << i;
    arrays.push_back(std::move(a));
  }
  for (size_t k = 0; k < arrays.size(); ++k) {
    for (size_t i = 0; i < arrays[k].size(); ++i) arrays[k][i] = static_cast<uint32_t>(k * 7 + i);
  }
  arrays.erase(arrays.begin() + 2);  // freeing one leaves the others whole
  for (size_t k = 0; k < arrays.size(); ++k) {
    const size_t was = k < 2 ? k : k + 1;
    for (size_t i = 0; i < arrays[k].size(); ++i) {
      ASSERT_EQ(arrays[k][i], static_cast<uint32_t>(was * 7 + i)) << k << " at " << i;
    }
  }
  LargeArray<uint32_t> none(0);
  EXPECT_EQ(none.size(), 0u);
}

TEST(LargeArrayTest, NoMemoryIsThrownAsOperatorNewWouldThrowIt) {
  // The whole address space, and more bytes than a size_t counts.
  EXPECT_THROW(LargeArray<uint64_t>(SIZE_MAX / 8), std::bad_alloc);
  EXPECT_THROW(LargeArray<uint64_t>(SIZE_MAX / 4), std::bad_alloc);
}

}  // namespace
}  // namespace segmerge
