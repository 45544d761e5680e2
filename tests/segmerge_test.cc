#include "segmerge.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "gene_table.h"
#include "gene_tally.h"
#include "host.h"
#include "test_util.h"

namespace segmerge {
namespace {

using testing::TempDirTest;

class MergeTest : public TempDirTest {
 protected:
  // The rows of the table of `dir`, each checked to be its parts.
  std::vector<std::string> Rows(const Table& table) {
    std::vector<std::string> rows;
    RowWalk walk(table);
    while (const Row* row = walk.Next()) {
      EXPECT_EQ(row->line, std::string(row->name) + "\t" + std::to_string(row->count) + "\t" +
                               std::string(row->clusters) + "\n");
      rows.emplace_back(row->line);
    }
    EXPECT_FALSE(walk.failure().has_value());
    EXPECT_EQ(rows.size(), table.RowCount());
    return rows;
  }
  static std::string Sep() { return std::string(host::PthSep); }
};

TEST_F(MergeTest, GivesTheTableWhoseRowsAreWalkedInOrder) {
  Write("run1/liverA_1000_SEGs.txt", "GENE\tcluster\nTP53\t3\nMYC\t1\nTP53\t4\n");
  Write("run1/liverB_1000_SEGs.txt", "MYC\t2\r\n");
  const std::variant<Table, Failure> merged = Merge("./run1");
  ASSERT_TRUE(std::holds_alternative<Table>(merged));
  EXPECT_EQ(
      Rows(std::get<Table>(merged)),
      (std::vector<std::string>{"MYC\t2\tliverA:1|liverB:2\n", "TP53\t2\tliverA:3|liverA:4\n"}));
}

// Each cause is one value, with the path that it names and the system's
// error where there was one, and the command line's line for it.
TEST_F(MergeTest, EachFailureIsOneValueWithItsPathAndLine) {
  Write("plain", "x");
  Write("d/a_1000_SEGs.txt", "A\t1\n");
  struct Case {
    const char* what;
    std::string dir;
    Cause cause;
    std::string path;
    int systemError;
    std::string line;
  };
  std::vector<Case> cases = {
      {"a missing directory", "./missing", Cause::kCannotList, "./missing", ENOENT,
       "Error happened in the file listing step!\n"},
      {"a file, not a directory", "./plain", Cause::kCannotList, "./plain", ENOTDIR,
       "Error happened in the file listing step!\n"},
  };
#ifndef _WIN32
  if (Link("nowhere", "open/b_1000_SEGs.txt") && Link("../d", "dir/c_1000_SEGs.txt")) {
    const std::string open = "./open" + Sep() + "b_1000_SEGs.txt";
    const std::string dir = "./dir" + Sep() + "c_1000_SEGs.txt";
    cases.push_back({"a link to nothing", "./open", Cause::kCannotOpen, open, ENOENT,
                     "Cannot open " + open + "!\n"});
    cases.push_back({"a link to a directory", "./dir", Cause::kCannotOpen, dir, EISDIR,
                     "Cannot open " + dir + "!\n"});
  }
#endif
#ifdef __linux__
  if (Link("/proc/self/mem", "mem/m_1000_SEGs.txt")) {
    cases.push_back({"a file whose reads fail", "./mem", Cause::kCannotRead,
                     "./mem/m_1000_SEGs.txt", 0, "Cannot read ./mem/m_1000_SEGs.txt!\n"});
  }
#endif
  for (const Case& c : cases) {
    const std::variant<Table, Failure> merged = Merge(c.dir);
    ASSERT_TRUE(std::holds_alternative<Failure>(merged)) << c.what;
    const Failure& failure = std::get<Failure>(merged);
    EXPECT_EQ(failure.cause, c.cause) << c.what;
    EXPECT_EQ(failure.path, c.path) << c.what;
    EXPECT_EQ(failure.systemError, c.systemError) << c.what;
    EXPECT_EQ(FailureLine(failure), c.line) << c.what;
  }
  const struct {
    Failure failure;
    const char* line;
  } pathless[] = {
      {{Cause::kTableFull, "./d/x", 0}, "Cannot read ./d/x!\n"},
      {{Cause::kOutOfMemory, "", 0}, "segmerge: out of memory\n"},
      {{Cause::kStopped, "", 0}, "segmerge: stopped\n"},
  };
  for (const auto& c : pathless) EXPECT_EQ(FailureLine(c.failure), c.line);
}

TEST_F(MergeTest, StopIsAskedBeforeEachFileAndEndsTheMergeThere) {
  for (const char* name : {"s1", "s2", "s3"}) {
    Write(std::string("d/") + name + "_1000_SEGs.txt", "TP53\t1\n");
  }
  int asked = 0;
  const auto stopAt = [&](int at) { return [&asked, at] { return ++asked == at; }; };
  const std::variant<Table, Failure> whole = Merge("./d", stopAt(0));
  ASSERT_TRUE(std::holds_alternative<Table>(whole));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(Rows(std::get<Table>(whole)), std::vector<std::string>{"TP53\t3\ts1:1|s2:1|s3:1\n"});

  // A file after the stop that cannot be opened is never reached.
  if (!Link("nowhere", "d/s4_1000_SEGs.txt")) GTEST_SKIP() << "no symbolic links on this host";
  asked = 0;
  const std::variant<Table, Failure> stopped = Merge("./d", stopAt(2));
  ASSERT_TRUE(std::holds_alternative<Failure>(stopped));
  EXPECT_EQ(std::get<Failure>(stopped).cause, Cause::kStopped);
  EXPECT_EQ(asked, 2);
}

// A row of 4 GiB and 12 KiB, 4,097 entries of a label of 1 MiB, which no
// 32-bit host can hold: the walk stops there, as memory running out, after
// the row before it.
TEST(RowWalkTest, ARowThatNoMemoryHoldsEndsTheWalkAsAValue) {
  if constexpr (sizeof(size_t) != 4) GTEST_SKIP() << "a 64-bit host holds such a row";
  GeneTally tally;
  tally.StartFile(std::string(size_t{1} << 20, 'L'));
  ASSERT_TRUE(tally.Add("A", "1"));
  for (int i = 0; i < 4097; ++i) ASSERT_TRUE(tally.Add("B", "1"));
  const Table table(std::make_unique<const GeneTable>(std::move(tally).Finish()));
  RowWalk walk(table);
  const Row* first = walk.Next();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "A");
  EXPECT_EQ(walk.Next(), nullptr);
  ASSERT_TRUE(walk.failure().has_value());
  EXPECT_EQ(walk.failure()->cause, Cause::kOutOfMemory);
}

}  // namespace
}  // namespace segmerge
