#include "key_head.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace segmerge {
namespace {

// The comparisons in words, the heads from fixed-size loads and the matcher
// of a short text against the plain ones, on texts of every length up to
// past two heads, each followed by slack that they may read and must not take
// in.
TEST(KeyHeadTest, PaddedComparisonAndHeadsAgreeWithThePlainOnes) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200000; ++round) {
    std::string a, b;
    for (size_t n = rng() % 40; n > 0; --n) a += static_cast<char>("ab\0\xFF"[rng() % 4]);
    b = a;
    if (rng() % 2 != 0 && !b.empty()) b[rng() % b.size()] ^= static_cast<char>(1 << (rng() % 8));
    if (rng() % 4 == 0) b += 'a';
    std::string paddedA = a + std::string(kKeyHeadBytes, '\x5A');
    std::string paddedB = b + std::string(kKeyHeadBytes, '\xA5');
    const std::string_view viewA(paddedA.data(), a.size()), viewB(paddedB.data(), b.size());
    ASSERT_EQ(SamePadded(viewA, viewB), a == b) << a << " / " << b;
    ASSERT_EQ(SameText(viewA, viewB), a == b) << a << " / " << b;
    ASSERT_EQ(HeadAt(viewA.data(), viewA.size()), HeadOf(a)) << a;
    // A matcher holds texts of up to 16 bytes; a longer one matches nothing.
    ASSERT_EQ(ShortTextMatcher(viewA).Matches(viewB), a == b && a.size() <= 16) << a << " / " << b;
  }
  EXPECT_FALSE(
      ShortTextMatcher().Matches(std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 0)));
}

// A text of 4 GiB or more never has the head of a short text with the same
// first bytes, whose head the names' index trusts without comparing bytes.
TEST(KeyHeadTest, TextsOfFourGiBOrMoreNeverHaveAShortTextsHead) {
  if constexpr (sizeof(size_t) < 8) GTEST_SKIP() << "no text of this host reaches 4 GiB";
  const char bytes[kKeyHeadBytes] = {'A'};
  for (const uint64_t size : {0, 1, 20}) {
    for (const uint64_t more : {uint64_t{1} << 32, uint64_t{3} << 32}) {
      EXPECT_NE(HeadAt(bytes, static_cast<size_t>(size + more)), HeadAt(bytes, size))
          << size << " and " << size + more;
    }
  }
}

// The search of a padded text against the library's, on texts of every
// length up to past two blocks of sixteen, with the word at every place, cut
// off by the text's end, and run into the slack.
TEST(KeyHeadTest, ContainsPaddedAgreesWithFind) {
  std::mt19937 rng(7);
  for (int round = 0; round < 100000; ++round) {
    std::string text;
    for (size_t n = rng() % 40; n > 0; --n) text += "GENXa\xC7"[rng() % 6];
    if (rng() % 2 != 0 && text.size() >= 4) text.replace(rng() % (text.size() - 3), 4, "GENE");
    // The slack begins with the word's end, to catch a match read past the text.
    const std::string padded = text + "ENE" + std::string(16, 'E');
    const std::string_view view(padded.data(), text.size());
    ASSERT_EQ(ContainsPadded(view, "GENE"), text.find("GENE") != std::string::npos) << text;
  }
}

}  // namespace
}  // namespace segmerge
