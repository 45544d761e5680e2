#include "report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace segmerge {
namespace {

using namespace std::literals;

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
  EXPECT_TRUE(WriteReport(GeneTally{}, out.Sink()));
  EXPECT_EQ(out.All(), "gene\tclusterDist\tclusters\n");
}

TEST(WriteReportTest, RowsInByteOrderEachInOneWrite) {
  GeneTally tally;
  tally.Add("b", "1", "s");
  tally.Add("\xFF", "1", "s");
  tally.Add("B", "2", "s");
  tally.Add("", "3", "s");
  tally.Add("b", "4", "t");
  tally.Add("%s%d\0"sv, "%n", "50%");
  Captured out;
  EXPECT_TRUE(WriteReport(tally, out.Sink()));
  EXPECT_EQ(out.lines, (std::vector<std::string>{
                           "gene\tclusterDist\tclusters\n",
                           "\t1\ts:3\n",
                           "%s%d\0\t1\t50%:%n\n"s,
                           "B\t1\ts:2\n",
                           "b\t2\ts:1|t:4\n",
                           "\xFF\t1\ts:1\n",
                       }));
}

TEST(WriteReportTest, LeavesOutNamesHoldingGENE) {
  GeneTally tally;
  for (std::string_view name : {"GENE", "GENEID", "xGENE2", "gene", "Gene", "gEnE", "GEN", "ENE"}) {
    tally.Add(name, "1", "s");
  }
  Captured out;
  EXPECT_TRUE(WriteReport(tally, out.Sink()));
  EXPECT_EQ(out.All(),
            "gene\tclusterDist\tclusters\nENE\t1\ts:1\nGEN\t1\ts:1\nGene\t1\ts:1\n"
            "gEnE\t1\ts:1\ngene\t1\ts:1\n");
}

TEST(WriteReportTest, FailedWriteIsReportedAfterEveryRowIsTried) {
  GeneTally tally;
  tally.Add("A", "1", "s");
  tally.Add("B", "1", "s");
  tally.Add("C", "1", "s");
  std::vector<std::string> tried;
  auto failsOnA = [&](std::string_view line) {
    tried.emplace_back(line);
    return !line.starts_with("A\t");
  };
  EXPECT_FALSE(WriteReport(tally, failsOnA));
  EXPECT_EQ(tried.size(), 4u);
}

}  // namespace
}  // namespace segmerge
