#include "simd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace segmerge {
namespace {

// Each vector operation against its plain twin, which is what every other
// processor runs.

// Marks: every byte
// value at random, then an LF and a tab at every pair of places in a block,
// across each 16-byte lane.
TEST(SimdTest, MarkBlockAgreesWithItsPlainTwin) {
  auto agree = [](const char* block) {
    uint64_t lf = 1, tab = 1, wantLf = 2, wantTab = 2;
    MarkBlock(block, lf, tab);
    MarkBlockPlain(block, wantLf, wantTab);
    return lf == wantLf && tab == wantTab;
  };
  std::mt19937 rng(64);
  char block[64];
  for (int round = 0; round < 20000; ++round) {
    // Half the rounds are dense with LF and tab bytes.
    for (char& c : block) {
      const unsigned r = rng();
      c = static_cast<char>(round % 2 == 0 || r % 4 == 0 ? r >> 8 : (r % 8 < 4 ? '\n' : '\t'));
    }
    ASSERT_TRUE(agree(block)) << "round " << round;
  }
  for (int lf = 0; lf < 64; ++lf) {
    for (int tab = 0; tab < 64; ++tab) {
      std::fill(std::begin(block), std::end(block), '\x0B');  // a vertical tab: neither mark
      block[lf] = '\n';
      if (tab != lf) block[tab] = '\t';
      ASSERT_TRUE(agree(block)) << "LF at " << lf << ", tab at " << tab;
    }
  }
}

// Sixteen bytes against a pattern of their first n, for every n, with the
// bytes that differ before, at and past the pattern's end.
TEST(SimdTest, SameMasked16AgreesWithItsPlainTwin) {
  std::mt19937 rng(16);
  for (int round = 0; round < 100000; ++round) {
    Bytes16 text, mask;
    char bytes[16];
    const size_t n = rng() % 17;
    for (size_t i = 0; i < 16; ++i) {
      bytes[i] = static_cast<char>("ab\0\xFF"[rng() % 4]);
      mask.bytes[i] = static_cast<char>(i < n ? 0xFF : 0);
      text.bytes[i] = i < n ? bytes[i] : '\0';
    }
    if (rng() % 2 != 0) bytes[rng() % 16] ^= static_cast<char>(1 << (rng() % 8));
    ASSERT_EQ(SameMasked16(bytes, text, mask.bytes), SameMasked16Plain(bytes, text, mask.bytes))
        << n;
  }
}

// The word at every place of texts of every length, cut off by the text's
// end and run into the 16 bytes past it.
TEST(SimdTest, HoldsWord4AgreesWithItsPlainTwin) {
  std::mt19937 rng(4);
  for (int round = 0; round < 100000; ++round) {
    std::string text;
    for (size_t n = rng() % 40; n > 0; --n) text += "GENXa\xC7"[rng() % 6];
    if (rng() % 2 != 0 && text.size() >= 4) text.replace(rng() % (text.size() - 3), 4, "GENE");
    const std::string padded = text + "ENE" + std::string(16, 'E');
    ASSERT_EQ(HoldsWord4(padded.data(), text.size(), "GENE"),
              HoldsWord4Plain(padded.data(), text.size(), "GENE"))
        << text;
  }
}

// Groups of slots with the tag in any of them, under masks of every width.
TEST(SimdTest, MatchTags4AgreesWithItsPlainTwin) {
  std::mt19937 rng(32);
  for (int round = 0; round < 100000; ++round) {
    const uint32_t tagMask = ~uint32_t{0} << (rng() % 32);
    const uint32_t tag = rng() & tagMask;
    uint32_t group[4];
    for (uint32_t& slot : group) slot = rng() % 3 == 0 ? (tag | (rng() & ~tagMask)) : rng();
    ASSERT_EQ(MatchTags4(group, tag, tagMask), MatchTags4Plain(group, tag, tagMask));
  }
}

// Runs of words of every length from every start, in 16-bit and in 32-bit
// words, the word sought at any place, twice, or nowhere.
template <typename Word>
void FindWordAgrees() {
  std::mt19937 rng(sizeof(Word));
  constexpr Word kWanted = static_cast<Word>(~Word{0});
  std::vector<Word> words(40);
  for (int round = 0; round < 20000; ++round) {
    for (Word& w : words) w = static_cast<Word>(rng() % 8 == 0 ? kWanted : rng());
    const size_t begin = rng() % words.size();
    const size_t end = begin + rng() % (words.size() - begin + 1);
    const Word* const b = words.data() + begin;
    const Word* const e = words.data() + end;
    ASSERT_EQ(FindWord(b, e, kWanted), FindWordPlain(b, e, kWanted)) << begin << " " << end;
  }
}
TEST(SimdTest, FindWordAgreesWithItsPlainTwin) {
  FindWordAgrees<uint16_t>();
  FindWordAgrees<uint32_t>();
}

// Every single bit, and random words, whose lowest bit may be any.
TEST(SimdTest, LowestBitAgreesWithItsPlainTwin) {
  for (int bit = 0; bit < 64; ++bit) {
    const uint64_t word = uint64_t{1} << bit;
    ASSERT_EQ(LowestBit(word), static_cast<size_t>(bit));
    ASSERT_EQ(LowestBit(word | ~(word - 1)), LowestBitPlain(word | ~(word - 1))) << bit;
  }
  std::mt19937_64 rng(63);
  for (int round = 0; round < 100000; ++round) {
    const uint64_t word = rng() << (rng() % 64) | uint64_t{1} << 63;
    ASSERT_EQ(LowestBit(word), LowestBitPlain(word)) << word;
  }
}

}  // namespace
}  // namespace segmerge
