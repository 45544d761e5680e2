/*
 * Adds entries to a GeneTally and compares the rendered rows, or the count and cluster list, with
 * exact expected text, so order, repeats and raw bytes all matter.
 */
#include "tally.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace segmerge {
namespace {

using namespace std::string_view_literals;
using testing::Dump;

TEST(GeneTallyTest, CountsAndListsEntriesInReadingOrder) {
  GeneTally tally;
  tally.Add("TP53", "3", "liverA");
  tally.Add("MYC", "1", "liverA");
  tally.Add("TP53", "5", "liverA");
  tally.Add("TP53", "3", "liverB");
  tally.Add("TP53", "3", "liverB");  // repeated entries are kept
  EXPECT_EQ(Dump(tally), "TP53\t4\tliverA:3|liverA:5|liverB:3|liverB:3\nMYC\t1\tliverA:1\n");
}

TEST(GeneTallyTest, KeysAndFieldsAreBytesTakenAsTheyStand) {
  GeneTally tally;
  tally.Add("tp53", "1", "a");
  tally.Add("TP53", "1", "a");
  tally.Add("", "", "");
  // Separators inside a field are not escaped: this second entry of the empty name renders as
  // "p:q|r:x|y:z" after the first one's ":".
  tally.Add("", "x|y:z", "p:q|r");
  // The explicit length 3 keeps the NUL and the byte after it; without it both names would be "N"
  // and share a row.
  tally.Add(std::string_view("N\0L", 3), "c", "f");
  tally.Add(std::string_view("N\0M", 3), "c", "f");
  EXPECT_EQ(Dump(tally),
            "tp53\t1\ta:1\nTP53\t1\ta:1\n\t2\t:|p:q|r:x|y:z\nN\0L\t1\tf:c\nN\0M\t1\tf:c\n"sv);
}

TEST(GeneTallyTest, ManyEntriesForOneGene) {
  GeneTally tally;
  std::string want;
  for (int i = 0; i < 20000; ++i) {
    tally.Add("ACTB", std::to_string(i % 25), "s" + std::to_string(i));
    if (i > 0) want += '|';
    want += "s" + std::to_string(i) + ":" + std::to_string(i % 25);
  }
  ASSERT_EQ(tally.size(), 1u);
  EXPECT_EQ(tally.Count(0), 20000);
  EXPECT_EQ(tally.Clusters(0), want);
}

}  // namespace
}  // namespace segmerge
