/*
 * Checks Merge from a directory on disk to its result, a variant that holds either a Table or a
 * Failure. Tests lay out SEG files in a temporary directory, merge them, and look at the table
 * through a RowWalk, its Warnings and its EntryCodes. A Failure is compared by cause, path and
 * system error, and by the line that FailureLine makes of it. A RowWalk can itself fail partway,
 * which its failure() tells after Next has returned null; the last test builds a table by hand to
 * reach that case.
 */
#include "segmerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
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
    // Next returns null at the end and on a failure alike, so this check is what tells a whole
    // walk from one cut short.
    EXPECT_FALSE(walk.failure().has_value());
    // RowCount has to leave out what the walk leaves out, such as a GENE header line.
    EXPECT_EQ(rows.size(), table.RowCount());
    return rows;
  }
  // The expected paths hold the host's separator between the directory as given to Merge and the
  // file's name.
  static std::string Sep() { return std::string(host::PthSep); }
};

// Rows come in order of gene name, so MYC precedes TP53 although the file has it later. Within a
// row the entries follow the files and then their lines: TP53 stands twice in liverA, which gives
// the count 2 and "liverA:3|liverA:4". The GENE line gives no row.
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
    // The errno value of a listing or an open that failed; 0 in the other cases, a failed read
    // included.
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
  // Cases are added only for links that were made, and the loop below runs whatever the list then
  // holds.
  if (Link("nowhere", "open/b_1000_SEGs.txt") && Link("../d", "dir/c_1000_SEGs.txt")) {
    const std::string open = "./open" + Sep() + "b_1000_SEGs.txt";
    const std::string dir = "./dir" + Sep() + "c_1000_SEGs.txt";
    cases.push_back({"a link to nothing", "./open", Cause::kCannotOpen, open, ENOENT,
                     "Cannot open " + open + "!\n"});
    // A directory can open and be refused only at its first read, yet Merge has to report it as
    // kCannotOpen with EISDIR.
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
  // These failures are built by hand, so only their wording is checked. kTableFull has the same
  // words as kCannotRead, and the last two causes name no path.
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
  // The lambda counts its calls in `asked` and answers true at call number `at`. The count is
  // raised before it is compared, so the first call is 1, and stopAt(0) never stops but still
  // counts.
  const auto stopAt = [&](int at) { return [&asked, at] { return ++asked == at; }; };
  const std::variant<Table, Failure> whole = Merge("./d", stopAt(0));
  ASSERT_TRUE(std::holds_alternative<Table>(whole));
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(Rows(std::get<Table>(whole)), std::vector<std::string>{"TP53\t3\ts1:1|s2:1|s3:1\n"});

  // A file after the stop that cannot be opened is never reached.
  if (!Link("nowhere", "d/s4_1000_SEGs.txt")) GTEST_SKIP() << "no symbolic links on this host";
  // The lambdas share this counter by reference, so it must go back to 0 or stopAt(2) would never
  // see 2.
  asked = 0;
  const std::variant<Table, Failure> stopped = Merge("./d", stopAt(2));
  ASSERT_TRUE(std::holds_alternative<Failure>(stopped));
  EXPECT_EQ(std::get<Failure>(stopped).cause, Cause::kStopped);
  // Call 1, before s1, says go on, and call 2, before s2, says stop; there is no call 3. A merge
  // that went on to s4 would end in kCannotOpen instead.
  EXPECT_EQ(asked, 2);
}

// What the table leaves unsaid, one text for each kind: exact for one file,
// counted and cut to the first few past three.
TEST_F(MergeTest, WarningsTellWhatTheTableHides) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // in d/
    std::vector<std::string> want;
  };
  const std::string bom = "\xEF\xBB\xBF";
  // In the ordinary folder, "H\t\n" has an empty cluster but does hold a tab, so it must raise no
  // warning. The tabless case adds up over files, 2 + 1 = 3 lines in 2 files, and names each file
  // with its own count. The resource fork's bytes start with a NUL, so that string is made with
  // its length of 4.
  const Case cases[] = {
      {"an ordinary folder", {{"a_1000_SEGs.txt", "G\t1\nH\t\n"}}, {}},
      {"no SEG file",
       {{"pbmc_500_SEGs.txt", "G\t1\n"}, {"pbmc_SEGs.tsv", ""}, {"x_1000_SEGs.txt.gz", ""}},
       {"No file of ./d ends in _1000_SEGs.txt, in any letter case, so the table is empty; the "
        "folder holds 3 files: pbmc_500_SEGs.txt, pbmc_SEGs.tsv and x_1000_SEGs.txt.gz."}},
      {"no SEG file among many",
       {{"a.txt", ""}, {"b.txt", ""}, {"c.txt", ""}, {"d.txt", ""}},
       {"No file of ./d ends in _1000_SEGs.txt, in any letter case, so the table is empty; the "
        "folder holds 4 files, such as a.txt, b.txt and c.txt."}},
      {"an empty folder",
       {},
       {"No file of ./d ends in _1000_SEGs.txt, in any letter case, so the table is empty; the "
        "folder holds no files."}},
      {"a suffix in capitals",
       {{"pbmc_d10_1000_SEGS.TXT", "G\t1\n"}, {"ok_1000_SEGs.txt", "G\t1\n"}},
       {"1 file ends in _1000_SEGs.txt in another letter case, so its label is its whole name: "
        "pbmc_d10_1000_SEGS.TXT (rename it pbmc_d10_1000_SEGs.txt)."}},
      {"a byte-order mark",
       {{"a_1000_SEGs.txt", bom + "CD3E\t1\n"}},
       {"1 file starts with a UTF-8 byte-order mark, which stays at the front of the first "
        "gene's name: a_1000_SEGs.txt."}},
      {"lines without a tab",
       {{"a_1000_SEGs.txt", "CD3E 0\nCD4 1\nG\t1\n"}, {"b_1000_SEGs.txt", "X Y\n"}},
       {"3 lines in 2 files hold no tab, so each is a gene named by the whole line, with an "
        "empty cluster: a_1000_SEGs.txt (2 lines) and b_1000_SEGs.txt (1 line)."}},
      {"a macOS resource fork",
       {{"._a_1000_SEGs.txt", std::string("\0\5\26\7", 4)}, {"a_1000_SEGs.txt", "G\t1\n"}},
       {"1 file whose name starts with ._ was read as a SEG file; macOS makes such files beside "
        "copied ones, and they hold no SEG lines: ._a_1000_SEGs.txt.",
        // Its bytes hold no tab either.
        "1 line in 1 file holds no tab, so it is a gene named by the whole line, with an empty "
        "cluster: ._a_1000_SEGs.txt (1 line)."}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(root / "d");
    // The directory is emptied and made again for each case, since files left over would change
    // the counts. The empty folder writes no file, so without this call Merge would find no
    // directory and return a Failure.
    MakeDir("d");
    for (const auto& [name, bytes] : c.files) Write("d/" + name, bytes);
    const std::variant<Table, Failure> merged = Merge("./d");
    ASSERT_TRUE(std::holds_alternative<Table>(merged)) << c.what;
    std::vector<std::string> got = std::get<Table>(merged).Warnings();
    // The tabless text comes before the "._" one: compare as sets.
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = c.want;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.what;
  }
  // Past three files, the first three and how many more.
  std::filesystem::remove_all(root / "d");
  for (const char* name : {"a", "b", "c", "d", "e"})
    Write(std::string("d/") + name + "_1000_SEGs.TXT", "G\t1\n");
  const std::variant<Table, Failure> many = Merge("./d");
  ASSERT_TRUE(std::holds_alternative<Table>(many));
  // Three of the five files are named, and 5 - 3 = 2 are left as "more".
  EXPECT_EQ(std::get<Table>(many).Warnings(),
            std::vector<std::string>{
                "5 files end in _1000_SEGs.txt in another letter case, so each one's label is its "
                "whole name: a_1000_SEGs.TXT (rename it a_1000_SEGs.txt), b_1000_SEGs.TXT "
                "(rename it b_1000_SEGs.txt), c_1000_SEGs.TXT (rename it c_1000_SEGs.txt), and 2 "
                "more."});
}

// The entries, unfolded back into rows, are the table, a label or cluster
// that holds ":" or "|" included; labels that two files share are one level.
TEST_F(MergeTest, EntryCodesUnfoldTheTable) {
#ifdef _WIN32
  const std::string odd = "b";  // a Windows name holds neither ":" nor "|"
#else
  // With such a label, the entry "b:1|x:T|NK" cannot be split at ":" or "|" without doubt; only
  // the codes tell which part is the label.
  const std::string odd = "b:1|x";
#endif
  Write("d/" + odd + "_1000_SEGs.txt", "TP53\tT|NK\nMYC\t1\nGENE\tx\n");
  Write("d/a_1000_SEGs.txt", "TP53\t1\nTP53\t1\n");
  Write("d/a_1000_SEGs.txt_1000_SEGs.txt", "MYC\tT|NK\n");  // the label "a" too
  const std::variant<Table, Failure> merged = Merge("./d");
  ASSERT_TRUE(std::holds_alternative<Table>(merged));
  const Table& table = std::get<Table>(merged);
  EntryCodes codes(table);
  ASSERT_FALSE(codes.failure().has_value());
  using Column = EntryCodes::Column;
  EXPECT_EQ(codes.Levels(Column::kGene), (std::vector<std::string_view>{"MYC", "TP53"}));
  EXPECT_EQ(codes.Levels(Column::kLabel), (std::vector<std::string_view>{"a", odd}));
  // The header-like GENE line has no row, and its cluster no level.
  EXPECT_EQ(codes.Levels(Column::kCluster), (std::vector<std::string_view>{"1", "T|NK"}));
  // The first file gives two entries besides its GENE line, the second two and the third one: 2 +
  // 2 + 1 = 5.
  ASSERT_EQ(codes.Count(), 5u);
  // Each column in each width, and 1-based, as R's factors take them.
  for (const int base : {0, 1}) {
    std::vector<int32_t> gene(5), label(5), cluster(5);
    // The third argument is the size of one code in bytes and must match the array's type. Place i
    // of all three arrays belongs to the same entry, in row order. The cluster levels are "1" and
    // "T|NK", so the cluster codes are 1, 0, 0, 0, 1 with base 0, and 2, 1, 1, 1, 2 with base 1.
    codes.Fill(Column::kGene, gene.data(), 4, base);
    codes.Fill(Column::kLabel, label.data(), 4, base);
    codes.Fill(Column::kCluster, cluster.data(), 4, base);
    std::vector<std::string> rows;
    std::string row;
    for (size_t i = 0; i < 5; ++i) {
      const auto text = [&](Column column, int32_t code) {
        return std::string(codes.Levels(column)[static_cast<size_t>(code - base)]);
      };
      const std::string name = text(Column::kGene, gene[i]);
      const std::string entry =
          text(Column::kLabel, label[i]) + ":" + text(Column::kCluster, cluster[i]);
      // Entries of one gene stand next to each other, so a new row starts where the name changes.
      // The tab in the prefix keeps a name like "TP5" from matching a row of "TP53".
      if (i != 0 && rows.back().starts_with(name + "\t")) {
        rows.back() += "|" + entry;
      } else {
        rows.push_back(name + "\t" + entry);
      }
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"MYC\ta:T|NK|" + odd + ":1",
                                              "TP53\ta:1|a:1|" + odd + ":T|NK"}))
        << base;
    std::vector<int8_t> narrow(5);
    codes.Fill(Column::kCluster, narrow.data(), 1, base);
    EXPECT_EQ(std::vector<int32_t>(narrow.begin(), narrow.end()), cluster);
  }
  // The width is that of the smallest signed type which holds the number: 127 is the most for one
  // byte, and 32768 is one past the most for two.
  EXPECT_EQ(EntryCodes::Width(127), 1);
  EXPECT_EQ(EntryCodes::Width(128), 2);
  EXPECT_EQ(EntryCodes::Width(32768), 4);
}

// A row of 4 GiB and 12 KiB, 4,097 entries of a label of 1 MiB, which no
// 32-bit host can hold: the walk stops there, as memory running out, after
// the row before it.
TEST(RowWalkTest, ARowThatNoMemoryHoldsEndsTheWalkAsAValue) {
  if constexpr (sizeof(size_t) != 4) GTEST_SKIP() << "a 64-bit host holds such a row";
  GeneTally tally;
  // The label is given once for all entries that follow, so the tally stays small; only spelling
  // out row B needs the full length. 4096 labels of 2^20 bytes already make 2^32, so a length
  // summed in 32 bits would wrap round to a small number that seems to fit.
  tally.StartFile(std::string(size_t{1} << 20, 'L'));
  ASSERT_TRUE(tally.Add("A", "1"));
  for (int i = 0; i < 4097; ++i) ASSERT_TRUE(tally.Add("B", "1"));
  const Table table(std::make_unique<const GeneTable>(std::move(tally).Finish()));
  RowWalk walk(table);
  const Row* first = walk.Next();
  // Row A has to come out first: the failure belongs to the row that does not fit, not to the walk
  // as a whole.
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "A");
  EXPECT_EQ(walk.Next(), nullptr);
  ASSERT_TRUE(walk.failure().has_value());
  EXPECT_EQ(walk.failure()->cause, Cause::kOutOfMemory);
}

}  // namespace
}  // namespace segmerge
