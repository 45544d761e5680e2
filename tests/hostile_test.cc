// End-to-end runs over hostile directories: each must end promptly with the
// right table or the right failure, and within memory bounded by what is kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "seg_model.h"
#include "test_util.h"

namespace segmerge {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::RunBinary;
using testing::TempDirTest;

// The sanitizers' runtime takes memory of its own; the asan preset says so.
constexpr bool kSanitized = SEGMERGE_SANITIZED;

// Far below the input sizes used here, far above what the tool itself needs.
constexpr long kSmallRssKiB = 64 * 1024;

class HostileTest : public TempDirTest {
 protected:
  // Runs on directory d and checks that the run ended by itself.
  Outcome RunOnD() {
    testing::RunOptions options;
    options.timeoutSeconds = 120;
    Outcome o = RunBinary({"d"}, options);
    EXPECT_FALSE(o.timedOut);
    return o;
  }
  void ExpectSmall(const Outcome& o) {
    if (!kSanitized) {
      EXPECT_LT(o.maxRssKiB, kSmallRssKiB);
    }
  }
};

TEST_F(HostileTest, FifoWithNoWriterReadsAsEmpty) {
  Write("d/a_1000_SEGs.txt", "TP53\t1\n");
  ASSERT_EQ(::mkfifo((root / "d/b_1000_SEGs.txt").c_str(), 0600), 0);
  Write("d/c_1000_SEGs.txt", "TP53\t2\n");
  Outcome o = RunOnD();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "gene\tclusterDist\tclusters\nTP53\t2\ta:1|c:2\n");
}

TEST_F(HostileTest, EntriesThatCannotBeOpenedEndTheRun) {
  MakeDir("elsewhere");
  struct Case {
    const char* what;
    std::string target;
  } cases[] = {
      {"vanished file", "gone"},
      {"link to a directory", "../elsewhere"},
      {"link loop", "x_1000_SEGs.txt"},
  };
  for (const Case& c : cases) {
    fs::remove_all(root / "d");
    Write("d/a_1000_SEGs.txt", "TP53\t1\n");
    SEGMERGE_LINK_OR_SKIP(c.target, "d/x_1000_SEGs.txt");
    Outcome o = RunOnD();
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_EQ(o.out, "Cannot open ./d/x_1000_SEGs.txt!\n") << c.what;
  }
}

TEST_F(HostileTest, BinaryGarbageGivesTheModelTable) {
  std::mt19937 rng(20261215);
  std::string garbage(1 << 20, '\0');
  // Bias towards the bytes that matter, so that there are many short lines.
  const char special[] = {'\n', '\r', '\t', '|', ':', 'G', 'E', 'N', '\0'};
  for (char& c : garbage) {
    const unsigned r = rng();
    c = r % 4 == 0 ? special[(r >> 8) % sizeof special] : static_cast<char>(r >> 16);
  }
  Write("d/junk_1000_SEGs.txt", garbage);
  Outcome o = RunOnD();
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.out == model::Report(model::Tally({{"junk", garbage}})));
}

TEST_F(HostileTest, HugeLineWithoutLineFeedKeepsOnlyItsFields) {
  MakeDir("d");
  {
    std::string chunk(1 << 20, 'x');
    for (size_t i = 0; i < chunk.size(); i += 1000) chunk[i] = '\r';
    std::ofstream f(root / "d/big_1000_SEGs.txt", std::ios::binary);
    f << "\r\nTP53\t7\textra\t";
    for (int i = 0; i < 200; ++i) f.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  Outcome o = RunOnD();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "gene\tclusterDist\tclusters\nTP53\t1\tbig:7\n");
  ExpectSmall(o);
}

TEST_F(HostileTest, MillionEmptyLinesGiveTheHeaderAlone) {
  Write("d/empty_1000_SEGs.txt", std::string(1000000, '\n'));
  Outcome o = RunOnD();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "gene\tclusterDist\tclusters\n");
}

TEST_F(HostileTest, ManyOtherEntriesCostNothing) {
  MakeDir("d");
  for (int i = 0; i < 100000; ++i) {
    const std::string name = (root / "d" / ("cell" + std::to_string(i) + ".txt")).string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  Write("d/s1_1000_SEGs.txt", "TP53\t1\n");
  Write("d/s2_1000_SEGs.txt", "TP53\t2\nMYC\t3\n");
  Outcome o = RunOnD();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "gene\tclusterDist\tclusters\nMYC\t1\ts2:3\nTP53\t2\ts1:1|s2:2\n");
  ExpectSmall(o);
}

TEST_F(HostileTest, PipeClosedEarlyEndsTheRunPromptly) {
  for (int i = 0; i < 2000; ++i) {
    Write("d/s" + std::to_string(i) + "_1000_SEGs.txt", "TP53\t" + std::to_string(i) + "\nGENE" +
                                                            std::to_string(i) + "x\t1\ng" +
                                                            std::to_string(i) + "\t2\n");
  }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Close the reading end at once: every write then fails.
  ::close(fds[0]);
  testing::RunOptions options;
  options.outFd = fds[1];
  Outcome o = RunBinary({"d"}, options);
  ::close(fds[1]);
  EXPECT_FALSE(o.timedOut);
  // Killed by SIGPIPE like other Unix tools, or, where SIGPIPE is ignored,
  // every write fails and the run ends in failure.
  EXPECT_TRUE(o.status == 128 + SIGPIPE || o.status == 1) << o.status;
}

}  // namespace
}  // namespace segmerge
