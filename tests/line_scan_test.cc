#include "line_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace segmerge {
namespace {

using namespace std::string_view_literals;

TEST(SeqTrimTest, StripsOnlyLineEndBytesAtBothEnds) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", ""},
      {"\r\n\n\r", ""},
      {"TP53\t3\r\n", "TP53\t3"},
      {"\n\rA\r\nB\n\r", "A\r\nB"},
      {" \tA\t \n", " \tA\t "},
      {"\0A\0\n"sv, "\0A\0"sv},
  };
  for (const Case& c : cases) EXPECT_EQ(seqTrim(c.in), c.want) << c.in;
}

TEST(SplitSegLineTest, TakesFirstTwoFields) {
  struct Case {
    std::string_view line, name, cluster;
  } cases[] = {
      {"TP53\t3", "TP53", "3"},   {"TP53\t3\textra\tmore", "TP53", "3"},
      {"TP53\t3\t", "TP53", "3"}, {"\t3", "", "3"},
      {"TP53\t", "TP53", ""},     {"TP53", "TP53", ""},
      {"  ", "  ", ""},           {" A \t b ", " A ", " b "},
  };
  for (const Case& c : cases) {
    const SegFields got = SplitSegLine(c.line);
    EXPECT_EQ(got.segName, c.name) << c.line;
    EXPECT_EQ(got.cluster, c.cluster) << c.line;
  }
}

// The lines' fields as "name|cluster;" for each line, and the bytes taken.
// The load is copied where the slack after it is readable, and holds bytes
// that a head must not take in.
std::string Fields(std::string_view buf, size_t* taken = nullptr, size_t* tabless = nullptr) {
  PaddedBuffer padded;
  padded.Assign({buf, std::string(kSlack, '\xA5')});
  std::vector<SegLine> lines(kScanMaxLines);
  const Scanned scanned =
      ScanLines(padded.Text().Sub(0, buf.size()), std::span<SegLine, kScanMaxLines>(lines));
  if (taken != nullptr) *taken = scanned.bytes;
  if (tabless != nullptr) *tabless = scanned.tabless;
  std::string out;
  for (const SegLine& l : std::span(lines).first(scanned.lines)) {
    out.append(l.segName).append("|").append(l.cluster).append(";");
    if (l.nameHead != HeadOf(l.segName)) out.append("(head differs)");
  }
  return out;
}

TEST(ScanLinesTest, FindsEachCompleteLineAndItsFirstTwoFields) {
  struct Case {
    std::string_view what, buf, want;
    size_t taken;
  } cases[] = {
      {"nothing", "", "", 0},
      {"no LF yet", "TP53\t3", "", 0},
      {"one line, and the start of the next", "TP53\t3\nMY", "TP53|3;", 7},
      {"CR LF", "A\t1\r\nB\t2\r\n", "A|1;B|2;", 10},
      {"blank and CR-only lines", "\n\r\n\r\r\n", "", 6},
      {"CRs at the front are trimmed", "\r\rA\t1\n", "A|1;", 6},
      {"a CR inside stays", "A\t1\r\tx\r\n", "A|1\r;", 8},
      {"no tab", "A B\n", "A B|;", 4},
      {"empty fields", "\t7\nA\t\n\t\t\n", "|7;A|;|;", 9},
      {"later fields", "A\t1\tx\ty\n", "A|1;", 8},
      {"odd bytes", "%s\0\xFF\t%d\x01\n"sv, "%s\0\xFF|%d\x01;"sv, 9},
  };
  for (const Case& c : cases) {
    size_t taken = 99;
    EXPECT_EQ(Fields(c.buf, &taken), c.want) << c.what;
    EXPECT_EQ(taken, c.taken) << c.what;
  }
}

TEST(ScanLinesTest, FieldsAcrossWordsOfMarksAndAFullLoad) {
  // Tabs and line ends on either side of every 64-byte boundary.
  const std::string gene(63, 'g'), cluster(70, 'c');
  EXPECT_EQ(Fields(gene + "\t" + cluster + "\tx\n"), gene + "|" + cluster + ";");
  std::string full(kScanMax - 1, 'a');
  full[100] = '\t';
  full += '\n';
  size_t taken = 0;
  EXPECT_EQ(Fields(full, &taken), std::string(100, 'a') + "|" + std::string(3994, 'a') + ";");
  EXPECT_EQ(taken, kScanMax);
}

// Against the plain reading of the same bytes: split at each LF, trim, split
// at tabs. Random loads of up to a full buffer, from bytes that make every
// shape of line; every other load holds no CR, as most SEG files do, which
// the scan takes another way.
TEST(ScanLinesTest, AgreesWithTrimAndSplitOnRandomLoads) {
  std::mt19937 rng(20261215);
  const char alphabet[] = {'a', 'b', '\t', '\n', '\0', '\r'};
  for (int round = 0; round < 4000; ++round) {
    const size_t letters = std::size(alphabet) - round % 2;
    std::string buf(rng() % (kScanMax + 1), 'a');
    for (char& c : buf) c = alphabet[rng() % letters];
    std::string want;
    size_t from = 0, wantTabless = 0;
    for (size_t lf; (lf = buf.find('\n', from)) != std::string::npos; from = lf + 1) {
      const std::string_view line = seqTrim(std::string_view(buf).substr(from, lf - from));
      if (line.empty()) continue;
      const SegFields f = SplitSegLine(line);
      want.append(f.segName).append("|").append(f.cluster).append(";");
      wantTabless += f.tabless;
    }
    size_t taken = 0, tabless = 0;
    ASSERT_EQ(Fields(buf, &taken, &tabless), want) << "round " << round;
    ASSERT_EQ(taken, from) << "round " << round;
    ASSERT_EQ(tabless, wantTabless) << "round " << round;
  }
}

}  // namespace
}  // namespace segmerge
