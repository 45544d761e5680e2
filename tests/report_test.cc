/*
 * Builds small gene tallies in memory, finishes them into tables, and checks the exact lines that
 * the report writer hands to a sink. Data goes one way: a file label is started, gene and cluster
 * pairs are added under it, the tally is moved into a finished table, and the table is written
 * out. Expected rows are either spelled out in full or rebuilt from the table's own accessors. The
 * row order is also checked on its own, against a sorted set of strings.
 */
#include "report.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace segmerge {
namespace {

using namespace std::literals;

void Add(GeneTally& tally, std::string_view label, std::string_view gene,
         std::string_view cluster) {
  tally.StartFile(label);
  ASSERT_TRUE(tally.Add(gene, cluster));
}

// The sink from Sink() holds a pointer to this object, so the object must stay in place while the
// sink is in use. One element of lines is one write, which lets a test check how rows are split
// into writes as well as their text.
struct Captured {
  std::vector<std::string> lines;
  LineSink Sink() {
    return [this](std::string_view line) {
      lines.emplace_back(line);
      return true;
    };
  }
  std::string All() const {
    std::string s;
    for (const std::string& l : lines) s += l;
    return s;
  }
};

TEST(WriteReportTest, EmptyTallyGivesHeaderAlone) {
  Captured out;
  EXPECT_TRUE(WriteReport(GeneTally{}.Finish(), out.Sink()));
  EXPECT_EQ(out.All(), "gene\tclusterDist\tclusters\n");
}

TEST(WriteReportTest, RowsInByteOrderEachInOneWrite) {
  GeneTally tally;
  Add(tally, "s", "b", "1");
  Add(tally, "s", "\xFF", "1");
  Add(tally, "s", "B", "2");
  Add(tally, "s", "", "3");
  Add(tally, "t", "b", "4");
  // The sv suffix keeps the NUL in the gene name; a plain literal would end there. The percent
  // signs must come out as ordinary text.
  Add(tally, "50%", "%s%d\0"sv, "%n");
  Captured out;
  EXPECT_TRUE(WriteReport(std::move(tally).Finish(), out.Sink()));
  // The empty name sorts first and \xFF last, so bytes compare as unsigned. Gene b has clusters
  // from two labels, hence the count 2 and s:1|t:4.
  EXPECT_EQ(out.lines, (std::vector<std::string>{
                           "gene\tclusterDist\tclusters\n",
                           "\t1\ts:3\n",
                           "%s%d\0\t1\t50%:%n\n"s,
                           "B\t1\ts:2\n",
                           "b\t2\ts:1|t:4\n",
                           "\xFF\t1\ts:1\n",
                       }));
}

// Rows against the plain spelling of each gene's list, with every entry
// short (copied in one fixed-size move) and with a long one among them.
TEST(WriteReportTest, RowsHoldEveryEntryShortOrLong) {
  for (const std::string& longLabel : {""s, std::string(200, 'L')}) {
    GeneTally tally;
    std::mt19937 rng(7);
    for (int f = 0; f < 40; ++f) {
      tally.StartFile(f == 17 && !longLabel.empty() ? longLabel : "s" + std::to_string(f));
      for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(tally.Add("g" + std::to_string(rng() % 50), std::to_string(rng() % 9)));
      }
    }
    GeneTable table = std::move(tally).Finish();
    std::set<std::string> want;
    for (size_t g = 0; g < table.size(); ++g) {
      std::string row = std::string(table.Name(g)) + "\t" + std::to_string(table.Count(g)) + "\t";
      table.AppendClusters(g, row);
      want.insert(row + "\n");
    }
    Captured out;
    EXPECT_TRUE(WriteReport(table, out.Sink()));
    // The header is skipped, and comparing sets leaves row order out of this test.
    EXPECT_EQ(std::set<std::string>(out.lines.begin() + 1, out.lines.end()), want);
  }
}

TEST(RowOrderTest, AgreesWithAPlainSortOfTheNames) {
  // Names are ordered by their first 16 bytes as numbers, the rest only on a
  // tie: random names that share long prefixes, hold NUL and high bytes, and
  // end on either side of the 16th byte, against a plain sort of strings.
  std::mt19937 rng(20261215);
  // The literal is split after \x01 because A and B are hex digits and would join the escape.
  const std::string alphabet =
      "\0\x01"
      "AB\x7F\x80\xFF"s;
  const std::string shared = "ENSG000001415";
  std::set<std::string> names;
  GeneTally tally;
  tally.StartFile("s");
  for (int i = 0; i < 20000; ++i) {
    // Up to 13 shared bytes plus up to 23 random ones give names of 0 to 36 bytes.
    std::string name = rng() % 2 ? shared.substr(0, rng() % (shared.size() + 1)) : "";
    for (size_t n = rng() % 24; n > 0; --n) name += alphabet[rng() % alphabet.size()];
    if (names.insert(name).second) {
      ASSERT_TRUE(tally.Add(name, "1"));
    }
  }
  const GeneTable table = std::move(tally).Finish();
  std::vector<std::string> got;
  for (const uint32_t gene : RowOrder(table)) got.emplace_back(table.Name(gene));
  EXPECT_EQ(got, std::vector<std::string>(names.begin(), names.end()));
}

TEST(WriteReportTest, LeavesOutNamesHoldingGENE) {
  GeneTally tally;
  for (std::string_view name : {"GENE", "GENEID", "xGENE2", "gene", "Gene", "gEnE", "GEN", "ENE"}) {
    Add(tally, "s", name, "1");
  }
  Captured out;
  EXPECT_TRUE(WriteReport(std::move(tally).Finish(), out.Sink()));
  EXPECT_EQ(out.All(),
            "gene\tclusterDist\tclusters\nENE\t1\ts:1\nGEN\t1\ts:1\nGene\t1\ts:1\n"
            "gEnE\t1\ts:1\ngene\t1\ts:1\n");
}

TEST(WriteReportTest, FailedWriteIsReportedAfterEveryRowIsTried) {
  GeneTally tally;
  Add(tally, "s", "A", "1");
  Add(tally, "s", "B", "1");
  Add(tally, "s", "C", "1");
  std::vector<std::string> tried;
  auto failsOnA = [&](std::string_view line) {
    tried.emplace_back(line);
    return !line.starts_with("A\t");
  };
  EXPECT_FALSE(WriteReport(std::move(tally).Finish(), failsOnA));
  // The header and three rows make four writes, so the failure on A stopped nothing.
  EXPECT_EQ(tried.size(), 4u);
}

}  // namespace
}  // namespace segmerge
