// End-to-end: the built binary, its standard output and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host.h"
#include "test_util.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace segmerge {
namespace {

using namespace std::literals;
namespace fs = std::filesystem;
using testing::Outcome;
using testing::RunBinary;
using testing::Slurp;
using testing::TempDirTest;

class EndToEndTest : public TempDirTest {};

TEST_F(EndToEndTest, MergesSegFilesByteForByte) {
  Write("run1/liverA_1000_SEGs.txt", "GENE\tcluster\nTP53\t3\nMYC\t1\n%s\0\xFF\t2\n"sv);
  Write("run1/liverB_1000_SEGs.txt", "GENE\tcluster\r\nTP53\t7\r\n");
  Outcome o = RunBinary({"run1"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "gene\tclusterDist\tclusters\n%s\0\xFF\t1\tliverA:2\nMYC\t1\tliverA:1\n"
            "TP53\t2\tliverA:3|liverB:7\n"sv);
  EXPECT_EQ(o.err, "");
}

TEST_F(EndToEndTest, FailuresAndTheirStatuses) {
  Write("plain", "x");
  const bool linked = Link("nowhere", "bad/x_1000_SEGs.txt");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{}, 2, "usage: segmerge DIRECTORY\n"},
      {{"missing"}, 1, "Error happened in the file listing step!\n"},
      {{"plain"}, 1, "Error happened in the file listing step!\n"},
      {{"bad"}, 1, "Cannot open ./bad" + std::string(host::PthSep) + "x_1000_SEGs.txt!\n"},
  };
  for (const Case& c : cases) {
    if (!linked && c.args == std::vector<std::string>{"bad"}) continue;
    Outcome o = RunBinary(c.args);
    EXPECT_EQ(o.status, c.status) << c.out;
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
  }
}

TEST_F(EndToEndTest, NonAsciiNamesAreListedSortedAndLabelledInUtf8) {
  // é, Omega and a CJK name, in a directory whose own name is not ASCII:
  // sorted by their UTF-8 bytes, labels written as UTF-8.
  const std::string dir = "dossier-\xC3\xA9t\xC3\xA9";
  Write(dir + "/\xE5\x9F\xBA\xE5\x9B\xA0_1000_SEGs.txt", "TP53\t3\n");
  Write(dir + "/\xCE\xA9mega_1000_SEGs.txt", "TP53\t2\n");
  Write(dir +
            "/\xC3\xA9"
            "chantillon_1000_SEGs.txt",
        "TP53\t1\n");
  Write(dir + "/zeta_1000_SEGs.txt", "TP53\t0\n");
  Outcome o = RunBinary({dir});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,
            "gene\tclusterDist\tclusters\nTP53\t4\tzeta:0|\xC3\xA9"
            "chantillon:1|"
            "\xCE\xA9mega:2|\xE5\x9F\xBA\xE5\x9B\xA0:3\n");
}

TEST_F(EndToEndTest, ArgumentIsTakenWholeAndLaterOnesIgnored) {
  Write("two words/s_1000_SEGs.txt", "TP53\t1\n");
  Outcome o = RunBinary({"two words", "ignored", ""});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "gene\tclusterDist\tclusters\nTP53\t1\ts:1\n");
}

TEST_F(EndToEndTest, DirectoryPastThePathLimitIsListedAndRead) {
  // A study kept deep in a synced folder, with long sample names: well past
  // the 260 characters of Windows's old limit.
  std::string dir = "study";
  for (int level = 0; level < 5; ++level)
    dir += "/" + std::string(60, static_cast<char>('a' + level));
  ASSERT_GT(dir.size(), 300u);
  const std::string sample(100, 's');
  Write(dir + "/" + sample + "_1000_SEGs.txt", "TP53\t1\n");
  Write(dir + "/t_1000_SEGs.txt", "TP53\t2\n");
  Outcome o = RunBinary({dir});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "gene\tclusterDist\tclusters\nTP53\t2\t" + sample + ":1|t:2\n");
}

#ifdef _WIN32
TEST_F(EndToEndTest, WindowsPathsUseTheBackslash) {
  // A file another program holds open without sharing (a spreadsheet, say)
  // cannot be opened: its open-failure line shows the path as listed.
  Write("run1/liverA_1000_SEGs.txt", "TP53\t1\n");
  const HANDLE held = CreateFileW((root / L"run1" / L"liverA_1000_SEGs.txt").c_str(), GENERIC_READ,
                                  0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Outcome o = RunBinary({"run1"});
  CloseHandle(held);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Cannot open ./run1\\liverA_1000_SEGs.txt!\n");
}
#endif

TEST_F(EndToEndTest, FullDiskIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  Write("run1/a_1000_SEGs.txt", "TP53\t1\n");
  testing::RunOptions options;
  options.outPath = "/dev/full";
  Outcome o = RunBinary({"run1"}, options);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "segmerge: cannot write standard output\n");
}

// The README's first example, its two files and its table, as the README
// spells them: the blocks of its section "What it does", in order.
TEST_F(EndToEndTest, ReadmeExampleGivesItsTable) {
  const std::string readme = Slurp(fs::path(SEGMERGE_SOURCE_DIR) / "README.md");
  const size_t section = readme.find("\n## What it does\n");
  ASSERT_NE(section, std::string::npos);
  std::vector<std::string> blocks;
  for (size_t at = section; blocks.size() < 3;) {
    const size_t open = readme.find("\n```\n", at);
    ASSERT_NE(open, std::string::npos);
    const size_t close = readme.find("\n```\n", open + 5);
    ASSERT_NE(close, std::string::npos);
    blocks.push_back(readme.substr(open + 5, close + 1 - (open + 5)));
    at = close + 5;
  }
  Write("run1/liverA_1000_SEGs.txt", blocks[0]);
  Write("run1/liverB_1000_SEGs.txt", blocks[1]);
  const Outcome o = RunBinary({"run1"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, blocks[2]);
}

TEST(ExampleTest, BundledExampleGivesItsDocumentedTable) {
  const fs::path source = SEGMERGE_SOURCE_DIR;
  const fs::path old = fs::current_path();
  fs::current_path(source);
  Outcome o = RunBinary({"examples/liver-run"});
  fs::current_path(old);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, Slurp(source / "examples" / "liver-run.expected.tsv"));
}

}  // namespace
}  // namespace segmerge
