#include "padded_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace segmerge {
namespace {

// `texts` one after another in `store`, each followed by kSlack bytes of
// `fill`, as padded views: bytes past a text that may be read and must not
// be taken in.
std::vector<PaddedText> Padded(PaddedBuffer& store, const std::vector<std::string>& texts,
                               char fill) {
  std::string bytes;
  std::vector<size_t> at;
  for (const std::string& text : texts) {
    at.push_back(bytes.size());
    bytes.append(text).append(kSlack, fill);
  }
  store.Assign({bytes});
  std::vector<PaddedText> views;
  for (size_t i = 0; i < texts.size(); ++i)
    views.push_back(store.Text().Sub(at[i], texts[i].size()));
  return views;
}

// The comparisons in words and the matcher of a short text against the
// plain comparison, on texts of every length up to past two words of
// sixteen.
TEST(PaddedTextTest, ComparisonsInWordsAgreeWithThePlainOne) {
  std::mt19937 rng(5);
  PaddedBuffer store;
  for (int round = 0; round < 200000; ++round) {
    std::string a, b;
    for (size_t n = rng() % 40; n > 0; --n) a += static_cast<char>("ab\0\xFF"[rng() % 4]);
    b = a;
    if (rng() % 2 != 0 && !b.empty()) b[rng() % b.size()] ^= static_cast<char>(1 << (rng() % 8));
    if (rng() % 4 == 0) b += 'a';
    const std::vector<PaddedText> views = Padded(store, {a, b}, '\x5A');
    ASSERT_EQ(SamePadded(views[0], views[1]), a == b) << a << " / " << b;
    ASSERT_EQ(SameText(views[0], views[1]), a == b) << a << " / " << b;
    // A matcher holds texts of up to 16 bytes; a longer one matches nothing.
    ASSERT_EQ(ShortTextMatcher(views[0]).Matches(views[1]), a == b && a.size() <= 16)
        << a << " / " << b;
  }
  EXPECT_FALSE(ShortTextMatcher().Matches(PaddedText()));
  EXPECT_TRUE(ShortTextMatcher(PaddedText()).Matches(PaddedText()));
}

// The search of a padded text against the library's, on texts of every
// length up to past two blocks of sixteen, with the word at every place, cut
// off by the text's end, and run into the slack.
TEST(PaddedTextTest, ContainsPaddedAgreesWithFind) {
  std::mt19937 rng(7);
  PaddedBuffer store;
  for (int round = 0; round < 100000; ++round) {
    std::string text;
    for (size_t n = rng() % 40; n > 0; --n) text += "GENXa\xC7"[rng() % 6];
    if (rng() % 2 != 0 && text.size() >= 4) text.replace(rng() % (text.size() - 3), 4, "GENE");
    // The slack begins with the word's end, to catch a match read past the text.
    const PaddedText view = Padded(store, {text + "ENE"}, 'E')[0].Sub(0, text.size());
    ASSERT_EQ(ContainsPadded(view, "GENE"), text.find("GENE") != std::string::npos) << text;
  }
}

// A copy takes the text and no more, whatever it writes past it.
TEST(PaddedTextTest, CopyPaddedEndsAtTheTextsEnd) {
  PaddedBuffer store;
  for (const size_t size : {0, 1, 31, 32, 33, 100}) {
    const std::string text(size, 'n');
    const PaddedText view = Padded(store, {text}, 'x')[0];
    std::string out(size + kSlack, '-');
    EXPECT_EQ(CopyPadded(view, out.data()) - out.data(), static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(out.substr(0, size), text);
  }
}

// A buffer's bytes are followed by zero slack whatever it held before, and
// the empty text has slack of its own.
TEST(PaddedBufferTest, SlackFollowsEverySize) {
  PaddedBuffer buffer;
  for (const size_t size : {100, 3, 0, 5000, 10}) {
    buffer.Resize(size);
    std::fill_n(buffer.data(), size, 'b');
    const PaddedText text = buffer.Text();
    ASSERT_EQ(text.size(), size);
    EXPECT_EQ(std::string(text.data() + size, kSlack), std::string(kSlack, '\0')) << size;
  }
  const PaddedText empty;
  EXPECT_EQ(std::string(empty.data(), kSlack), std::string(kSlack, '\0'));
}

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
  const char bytes[kHeadBytes] = {'A'};
  for (const uint64_t size : {0, 1, 20}) {
    for (const uint64_t more : {uint64_t{1} << 32, uint64_t{3} << 32}) {
      EXPECT_NE(HeadOfBytes(bytes, static_cast<size_t>(size + more)), HeadOfBytes(bytes, size))
          << size << " and " << size + more;
    }
  }
}

// A part of a padded text past its end would read past the slack: the
// checked build stops it.
TEST(PaddedTextTest, APartPastTheTextIsAnInternalFailure) {
  if (!kChecked) GTEST_SKIP() << "the checks are made in the checked (sanitizer) build";
  PaddedBuffer store;
  store.Assign({"TP53"});
  const PaddedText text = store.Text();
  EXPECT_EQ(std::string_view(text.Sub(1, 3)), "P53");
  EXPECT_THROW(text.Sub(2, 3), InternalFailure);
  EXPECT_THROW(text.Sub(5, 0), InternalFailure);
}

}  // namespace
}  // namespace segmerge
