#include "key_head.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace segmerge {
namespace {

// The head from fixed-size loads against the head of a copy, on texts of
// every length up to past two heads, followed by bytes that a head must not
// take in.
TEST(KeyHeadTest, HeadsInPlaceAgreeWithHeadsOfCopies) {
  std::mt19937 rng(5);
  PaddedBuffer store;
  for (int round = 0; round < 100000; ++round) {
    std::string text;
    for (size_t n = rng() % 45; n > 0; --n) text += static_cast<char>("ab\0\xFF"[rng() % 4]);
    store.Assign({text, std::string(kSlack, '\xA5')});
    ASSERT_EQ(HeadAt(store.Text().Sub(0, text.size())), HeadOf(text)) << text;
  }
}

// A text of 4 GiB or more never has the head of a short text with the same
// first bytes, whose head the names' index trusts without comparing bytes.
TEST(KeyHeadTest, TextsOfFourGiBOrMoreNeverHaveAShortTextsHead) {
  if constexpr (sizeof(size_t) < 8) GTEST_SKIP() << "no text of this host reaches 4 GiB";
  const char bytes[kKeyHeadBytes] = {'A'};
  for (const uint64_t size : {0, 1, 20}) {
    for (const uint64_t more : {uint64_t{1} << 32, uint64_t{3} << 32}) {
      EXPECT_NE(key_head::HeadOfBytes(bytes, static_cast<size_t>(size + more)),
                key_head::HeadOfBytes(bytes, size))
          << size << " and " << size + more;
    }
  }
}

}  // namespace
}  // namespace segmerge
