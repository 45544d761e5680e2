#include "file_label.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "host.h"

namespace segmerge {
namespace {

TEST(FilePrefixTest, RemovesSuffixDirectoryAndSeparators) {
  const std::string s(host::PthSep);
  struct Case {
    std::string listFile, segDir, want;
  } cases[] = {
      {"./run1" + s + "liverA_1000_SEGs.txt", "./run1", "liverA"},
      // The suffix is removed in this letter case only.
      {"./run1" + s + "liverA_1000_segs.TXT", "./run1", "liverA_1000_segs.TXT"},
      {"./run1" + s + "_1000_SEGs.txt", "./run1", ""},
      // Every occurrence goes, in one left-to-right pass.
      {"./d" + s + "a_1000_SEGs.txtb_1000_SEGs.txt", "./d", "ab"},
      {"./d" + s + "a_1000_SEG_1000_SEGs.txts.txt", "./d", "a_1000_SEGs.txt"},
      // segDir is removed wherever it stands, not only at the front.
      {"./x" + s + "y./xz_1000_SEGs.txt", "./x", "yz"},
      // An empty argument lists the working directory.
      {"./" + s + "k_1000_SEGs.txt", "./", "k"},
      {"./d" + s + s + "p_1000_SEGs.txt", "./d" + s, "p"},
  };
  for (const Case& c : cases) EXPECT_EQ(FilePrefix(c.listFile, c.segDir), c.want) << c.listFile;
}

// A directory's labels against FilePrefix, on random directories and names
// made of the pieces that matter: separators of both hosts, dots, the suffix
// and its halves.
TEST(FilePrefixTest, DirLabelsAgreeWithFilePrefix) {
  const std::string s(host::PthSep);
  const std::string pieces[] = {".", "/", "\\", "a", "x", "_1000_SEGs.txt", "_1000_", "SEGs.txt"};
  std::mt19937 rng(3);
  const auto random = [&](size_t most) {
    std::string text;
    for (size_t n = rng() % most; n > 0; --n) text += pieces[rng() % std::size(pieces)];
    return text;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string segDir = rng() % 2 == 0 ? "./" + random(3) : random(4);
    const DirLabels labels(segDir);
    std::string label = "left over";
    for (int file = 0; file < 4; ++file) {
      const std::string name = random(4) + (rng() % 2 ? "_1000_SEGs.txt" : "");
      labels.Into(name, label);
      ASSERT_EQ(label, FilePrefix(ListedPath(segDir, name), segDir)) << name << " in " << segDir;
    }
  }
}

TEST(RemoveAllTest, EmptyNeedleChangesNothing) { EXPECT_EQ(RemoveAll("abc", ""), "abc"); }

// The directory is used verbatim: one that ends in a separator gives paths
// with two separators in a row.
TEST(ListedPathTest, JoinsTheDirectoryAsGivenTheSeparatorAndTheName) {
  const std::string s(host::PthSep);
  EXPECT_EQ(ListedPath("./run1", "a_1000_SEGs.txt"), "./run1" + s + "a_1000_SEGs.txt");
  EXPECT_EQ(ListedPath("./d" + s, "p"), "./d" + s + s + "p");
  EXPECT_EQ(ListedPath("./", "k"), "./" + s + "k");
}

}  // namespace
}  // namespace segmerge
