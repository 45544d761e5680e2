#include "seg_list.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "file_label.h"
#include "host.h"
#include "test_util.h"

namespace segmerge {
namespace {

using namespace std::string_view_literals;
using testing::TempDirTest;
using Files = std::vector<std::string>;

// The listed names, as strings to compare.
Files Names(const ListResult& r) { return Files(r.names.begin(), r.names.end()); }

TEST(UpperForSuffixTest, MapsOnlyWhatBecomesAsciiLetters) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"_1000_SEGs.txt", "_1000_SEGS.TXT"},
      {"az AZ 09_", "AZ AZ 09_"},
      {"\xC5\xBF", "S"},                         // long s
      {"\xC4\xB1", "I"},                         // dotless i
      {"\xC3\xA9\xC3\x9F", "\xC3\xA9\xC3\x9F"},  // é and sharp s stay as they are
      {"\xC4", "\xC4"},                          // a cut-off sequence is kept
      {"a\0b\xFF"sv, "A\0B\xFF"sv},
  };
  for (const Case& c : cases) EXPECT_EQ(UpperForSuffix(c.in), c.want) << c.in;
}

// The test of a name's end against the upper case of the whole name, on
// random names made of the bytes that matter: the two-byte letters, their
// halves alone and in the wrong order, ASCII letters of either case, and the
// bytes on either side of a to z and of their upper case, against ends
// shorter and longer than the eight bytes compared at once.
TEST(EndsWithUpperTest, AgreesWithTheWholeUpperCase) {
  const std::string pieces[] = {"\xC4\xB1", "\xC5\xBF", "\xC4", "\xB1", "\xC5", "\xBF", "i",
                                "I",        "s",        "S",    "x",    ".",    "`",    "{",
                                "@",        "[",        "a",    "z",    "A",    "Z"};
  const std::string uppers[] = {"S", "IS.X", "SI.X@[AZ", "XS@[.IS.XZA"};
  std::mt19937 rng(31);
  for (int round = 0; round < 200000; ++round) {
    std::string name;
    for (size_t n = rng() % 14; n > 0; --n) name += pieces[rng() % std::size(pieces)];
    for (const std::string& upper : uppers) {
      // Half the names end in `upper` with some of its bytes 0x20 higher:
      // letters in lower case, and "@" and "[" as "`" and "{", which must not
      // match.
      std::string tried = name;
      if (rng() % 2 == 0) {
        for (const char c : upper) tried += rng() % 2 == 0 ? c : static_cast<char>(c | 0x20);
      }
      ASSERT_EQ(EndsWithUpper(tried, upper), UpperForSuffix(tried).ends_with(upper)) << tried;
    }
  }
  EXPECT_TRUE(EndsWithUpper("a_1000_segs.TXT", "_1000_SEGS.TXT"));
  EXPECT_FALSE(EndsWithUpper("SEGS.TXT", "_1000_SEGS.TXT"));
}

class ListDirTest : public TempDirTest {
 protected:
  static ListResult List(std::string_view dir) { return ListDir(host::Directory(dir), kSegSuffix); }
};

TEST_F(ListDirTest, EmptyOrUnmatchedDirectoryGivesEmptyList) {
  MakeDir("d");
  ListResult r = List("./d");
  EXPECT_EQ(r.error, 0);
  EXPECT_TRUE(r.names.empty());

  Write("d/notes.txt", "x");
  Write("d/a_1000_SEGs.txt.bak", "x");
  Write("d/a_1000_SEG.txt", "x");
  r = List("./d");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(Names(r), Files{});
}

TEST_F(ListDirTest, UnlistableDirectoryFailsWithTheSystemsCause) {
  Write("plain", "x");
  const struct Case {
    std::string_view dir;
    int error;
  } cases[] = {{"./missing"sv, ENOENT}, {"./plain"sv, ENOTDIR}, {"./\0x"sv, EINVAL}};
  for (const Case& c : cases) {
    ListResult r = List(c.dir);
    EXPECT_EQ(r.error, c.error) << c.dir;
    EXPECT_TRUE(r.names.empty());
  }
}

TEST_F(ListDirTest, MatchesSuffixInAnyCaseAndSortsByBytes) {
  // No two names differ in letter case only: on Windows they would be one file.
  for (const char* name : {"c_1000_SEGs.txt", "B_1000_SEGs.txt", "S2_1000_SEGs.txt",
                           "S10_1000_SEGs.txt", "A_1000_SEGs.txt", "AB_1000_SEGs.txt",
                           "lo_1000_segs.TXT", "_1000_SEGs.txt", ".hidden_1000_SEGs.txt",
                           "long_1000_\xC5\xBF"
                           "EGs.txt",
                           "longs_1000_SEG\xC5\xBF.txt", "\xC3\xA9t\xC3\xA9_1000_SEGs.txt"}) {
    Write(std::string("d/") + name, "x");
  }
  ListResult r = List("./d");
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(Names(r), (Files{
                          ".hidden_1000_SEGs.txt",
                          "AB_1000_SEGs.txt",
                          "A_1000_SEGs.txt",
                          "B_1000_SEGs.txt",
                          "S10_1000_SEGs.txt",
                          "S2_1000_SEGs.txt",
                          "_1000_SEGs.txt",
                          "c_1000_SEGs.txt",
                          "lo_1000_segs.TXT",
                          "long_1000_\xC5\xBF"
                          "EGs.txt",
                          "longs_1000_SEG\xC5\xBF.txt",
                          "\xC3\xA9t\xC3\xA9_1000_SEGs.txt",
                      }));
}

TEST_F(ListDirTest, SkipsSubdirectoriesButListsLinksWhateverTheyPointTo) {
  MakeDir("d/sub_1000_SEGs.txt");
  MakeDir("elsewhere");
  Write("file", "x");
  SEGMERGE_LINK_OR_SKIP("../elsewhere", "d/dirlink_1000_SEGs.txt", true);
  SEGMERGE_LINK_OR_SKIP("../file", "d/filelink_1000_SEGs.txt");
  SEGMERGE_LINK_OR_SKIP("nowhere", "d/dangling_1000_SEGs.txt");
  ListResult r = List("./d");
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(Names(r),
            (Files{"dangling_1000_SEGs.txt", "dirlink_1000_SEGs.txt", "filelink_1000_SEGs.txt"}));
}

TEST_F(ListDirTest, ATrailingSeparatorNamesTheSameDirectory) {
  Write("d/X_1000_segs.txt", "x");
  ListResult r = List("./d" + std::string(host::PthSep));
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(Names(r), Files{"X_1000_segs.txt"});
}

// A directory on ext4, XFS or NFS hands out 64-bit cookies as its entries'
// offsets (ext4's are hashes of the names). A 32-bit build without 64-bit
// file offsets cannot return such an entry and failed the whole listing; with
// a few hundred entries, nearly every cookie is past 32 bits.
TEST_F(ListDirTest, ListsEveryEntryWhateverItsOffsetInTheDirectory) {
  Files want;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "s" + std::to_string(1000 + i) + "_1000_SEGs.txt";
    Write("d/" + name, "x");
    want.push_back(name);
  }
  ListResult r = List("./d");
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(Names(r), want);
}

#ifndef _WIN32  // Windows names are UTF-16: these bytes cannot name a file there
TEST_F(ListDirTest, OddBytesInNamesComeThroughUnchanged) {
  const std::string odd = "50%\xFF\x01%s_1000_SEGs.txt";
  SEGMERGE_NAME_OR_SKIP(odd);
  Write("d/" + odd, "x");
  ListResult r = List("./d");
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(Names(r), Files{odd});
}

#endif

}  // namespace
}  // namespace segmerge
