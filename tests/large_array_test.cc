#include "large_array.h"

#include <gtest/gtest.h>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstring>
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

#if defined(__linux__)
TEST(LargeArrayTest, PrefaultMakesEveryPageItsSpanTouchesResidentAndNoOthers) {
  // Fresh pages that nothing has touched; the spans start and end inside
  // pages, which they share with bytes they do not own.
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  constexpr size_t kPages = 16;
  void* const mapped =
      ::mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* const memory = static_cast<char*>(mapped);
  unsigned char resident[kPages];
  const auto residentNow = [&] { ASSERT_EQ(::mincore(mapped, kPages * page, resident), 0); };
#if defined(MADV_POPULATE_WRITE)
  // A host that takes the hint, asked directly for the last page: an older
  // kernel refuses it, and an emulator may take it and do nothing.
  ::madvise(memory + (kPages - 1) * page, page, MADV_POPULATE_WRITE);
  residentNow();
  if ((resident[kPages - 1] & 1) == 0) GTEST_SKIP() << "this host makes no page resident ahead";
#else
  GTEST_SKIP() << "built without a call that makes pages resident ahead";
#endif
  // From 100 bytes into page 2 to 99 bytes into page 10; then a span
  // within page 12, and an empty one at page 13, which touches none.
  host::Prefault(memory + 2 * page + 100, 8 * page);
  host::Prefault(memory + 12 * page + 1, page - 2);
  host::Prefault(memory + 13 * page, 0);
  residentNow();
  for (size_t p = 0; p + 1 < kPages; ++p) {
    EXPECT_EQ(resident[p] & 1, (p >= 2 && p <= 10) || p == 12 ? 1 : 0) << "page " << p;
  }
  ::munmap(mapped, kPages * page);
}

TEST(LargeArrayTest, DiscardGivesBackTheWholePagesOfItsSpanAndKeepsEveryOtherByte) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  constexpr size_t kPages = 8;
  void* const mapped =
      ::mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  char* const memory = static_cast<char*>(mapped);
  std::memset(memory, 0x5A, kPages * page);
  // From a byte into page 1 to some bytes into page 6: pages 2 to 5.
  host::Discard(memory + page + 1, 5 * page + 99);
  for (size_t p = 0; p < kPages; ++p) {
    const bool given = p >= 2 && p < 6;
    size_t zeros = 0;
    for (size_t i = 0; i < page; ++i) zeros += memory[p * page + i] == 0;
    if (given) {
      EXPECT_EQ(zeros, page) << "page " << p;
    } else {
      EXPECT_EQ(zeros, 0u) << "page " << p;
    }
  }
  ::munmap(mapped, kPages * page);
}
#endif

}  // namespace
}  // namespace segmerge
