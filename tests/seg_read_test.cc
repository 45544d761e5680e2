/*
 * Runs SEG lines through SegReader and checks the GeneTally they leave, by its dumped rows, or the
 * ReadStatus where reading must fail. Bytes come in two ways: from a file on disk by ReadSegFile,
 * and from a callback given to TallyLines that hands them over in small pieces. One table of line
 * shapes goes through both, so a result that depended on where a read ends would show.
 */
#include "seg_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "host.h"
#include "test_util.h"

namespace segmerge {
namespace {

using namespace std::string_view_literals;
using testing::Dump;
using testing::TempDirTest;

// The fixture makes its root the working directory, so "./d" given to the reader and "d/..." given
// to Write are the same place.
class ReadSegFileTest : public TempDirTest {
 protected:
  // Reads `content` as the file s_1000_SEGs.txt and returns the tally's dump.
  std::string Read(std::string_view content) {
    Write("d/s_1000_SEGs.txt", content);
    GeneTally tally;
    EXPECT_EQ(SegReader().ReadSegFile(host::Directory("./d"), "s_1000_SEGs.txt", "s", tally),
              ReadStatus::kOk);
    return Dump(std::move(tally));
  }
  // The source keeps its place by cutting what it has handed over off the front of `content`, and
  // returns 0 once nothing is left. With a piece of 2, "A\t1\n" comes as "A\t", then "1\n", then
  // 0.
  static std::string ReadInPieces(std::string_view content, size_t piece) {
    GeneTally tally;
    auto source = [&](std::span<char> buf) -> int64_t {
      const size_t n = std::min({piece, buf.size(), content.size()});
      content.copy(buf.data(), n);
      content.remove_prefix(n);
      return static_cast<int64_t>(n);
    };
    EXPECT_EQ(SegReader().TallyLines(source, "s", tally), ReadStatus::kOk);
    return Dump(std::move(tally));
  }
};

// The gene ends at the first tab, and the cluster at the next tab or the line's end. CRs go only
// at the end of a line, so "A\t1\r\tx\r\n" keeps the first one. The GENE line is dumped like any
// other.
TEST_F(ReadSegFileTest, LineShapes) {
  struct Case {
    std::string_view what, content, want;
  } cases[] = {
      {"empty file", "", ""},
      {"blank lines", "\n\n\r\n\r\r\n", ""},
      {"header and rows", "GENE\tcluster\nTP53\t3\nMYC\t1\n",
       "GENE\t1\ts:cluster\nTP53\t1\ts:3\nMYC\t1\ts:1\n"},
      {"no final LF", "A\t1\nB\t2", "A\t1\ts:1\nB\t1\ts:2\n"},
      {"CR LF lines", "A\t1\r\nB\t2\r\n", "A\t1\ts:1\nB\t1\ts:2\n"},
      {"CR-only file is one line", "A\t1\rB\t2\rC\t3\r", "A\t1\ts:1\rB\n"},
      {"byte-order mark stays", "\xEF\xBB\xBFTP53\t3\n", "\xEF\xBB\xBFTP53\t1\ts:3\n"},
      {"leading tab", "\t7\n", "\t1\ts:7\n"},
      {"empty cluster", "A\t\n", "A\t1\ts:\n"},
      {"no tab", "A B\n   \n", "A B\t1\ts:\n   \t1\ts:\n"},
      {"extra fields", "A\t1\tx\ty\nA\t2\t\n", "A\t2\ts:1|s:2\n"},
      {"CR before a third field", "A\t1\r\tx\r\n", "A\t1\ts:1\r\n"},
      {"odd bytes", "%s\0\xFF\t%d\x01\n"sv, "%s\0\xFF\t1\ts:%d\x01\n"sv},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.content), c.want) << c.what;
    // Reads that hand over a few bytes at a time split every line across loads.
    for (size_t piece : {1u, 2u, 5u}) EXPECT_EQ(ReadInPieces(c.content, piece), c.want) << c.what;
  }
}

TEST_F(ReadSegFileTest, LinesLongerThanTheBufferAreReadWhole) {
  // Lines that end exactly at, just before and well past a 4096-byte boundary.
  for (size_t geneLen : {4093u, 4094u, 4095u, 4096u, 4097u, 10000u, 20000u}) {
    // The first line is geneLen + 3 bytes long with its tab, cluster and LF: 4093 makes it 4096
    // bytes, 4094 makes it 4097.
    const std::string gene(geneLen, 'G');
    std::string want = gene + "\t2\ts:1|s:2\nX\t1\ts:9\n";
    EXPECT_EQ(Read(gene + "\t1\n" + gene + "\t2\r\nX\t9"), want) << geneLen;
  }
}

TEST_F(ReadSegFileTest, UnopenableEntries) {
  MakeDir("d/sub_1000_SEGs.txt");
  MakeDir("elsewhere");
  SEGMERGE_LINK_OR_SKIP("../elsewhere", "d/dirlink_1000_SEGs.txt", true);
  SEGMERGE_LINK_OR_SKIP("nowhere", "d/dangling_1000_SEGs.txt");
  // The link's target is its own name, so following it never reaches a file.
  SEGMERGE_LINK_OR_SKIP("loop_1000_SEGs.txt", "d/loop_1000_SEGs.txt");
  for (std::string_view name :
       {"missing_1000_SEGs.txt", "sub_1000_SEGs.txt", "dirlink_1000_SEGs.txt",
        "dangling_1000_SEGs.txt", "loop_1000_SEGs.txt"}) {
    GeneTally tally;
    // A directory opens on POSIX hosts, and is told apart at the first read.
    const ReadStatus status = SegReader().ReadSegFile(host::Directory("./d"), name, "s", tally);
    EXPECT_TRUE(status == ReadStatus::kCannotOpen || status == ReadStatus::kNotAFile) << name;
    EXPECT_EQ(Dump(std::move(tally)), "");
  }
}

TEST(SegReaderTest, LinesPastTheTallysSizeAreAFailure) {
  std::string_view content = "A\t1\nB\t1\nC\t1\n";
  auto source = [&](std::span<char> buf) -> int64_t {
    const size_t n = std::min(buf.size(), content.size());
    content.copy(buf.data(), n);
    content.remove_prefix(n);
    return static_cast<int64_t>(n);
  };
  // Three lines of three different genes go into a tally of size 2.
  GeneTally tally(2);
  EXPECT_EQ(SegReader().TallyLines(source, "s", tally), ReadStatus::kTableFull);
}

#ifdef __linux__
TEST_F(ReadSegFileTest, ReadFailureIsReported) {
  // Reading a process's own memory at offset 0 fails with EIO: a real read
  // failure after a successful open.
  SEGMERGE_LINK_OR_SKIP("/proc/self/mem", "d/mem_1000_SEGs.txt");
  GeneTally tally;
  EXPECT_EQ(SegReader().ReadSegFile(host::Directory("./d"), "mem_1000_SEGs.txt", "s", tally),
            ReadStatus::kReadFailed);
}
#endif

}  // namespace
}  // namespace segmerge
