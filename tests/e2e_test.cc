// End-to-end: the built binary, its standard output and its exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

namespace segmerge {
namespace {

using namespace std::literals;
namespace fs = std::filesystem;
using testing::TempDirTest;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

#ifndef _WIN32
// Runs the binary in the working directory with `args`, standard output going
// to `outPath` (a file of the test's own unless given).
Outcome RunBinary(const std::vector<std::string>& args, std::string outPath = "") {
  const fs::path scratch =
      fs::temp_directory_path() / ("segmerge-e2e-" + std::to_string(::getpid()));
  const bool capture = outPath.empty();
  if (capture) outPath = scratch.string() + ".out";
  const std::string errPath = scratch.string() + ".err";

  std::vector<char*> argv;
  std::string binary = SEGMERGE_BINARY;
  argv.push_back(binary.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  Outcome o;
  if (posix_spawn(&pid, binary.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  posix_spawn_file_actions_destroy(&fa);
  if (capture) o.out = Slurp(outPath);
  o.err = Slurp(errPath);
  std::error_code ec;
  if (capture) fs::remove(outPath, ec);
  fs::remove(errPath, ec);
  return o;
}
#endif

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
  Link("nowhere", "bad/x_1000_SEGs.txt");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{}, 2, "usage: segmerge DIRECTORY\n"},
      {{"missing"}, 1, "Error happened in the file listing step!\n"},
      {{"plain"}, 1, "Error happened in the file listing step!\n"},
      {{"bad"}, 1, "Cannot open ./bad/x_1000_SEGs.txt!\n"},
  };
  for (const Case& c : cases) {
    Outcome o = RunBinary(c.args);
    EXPECT_EQ(o.status, c.status) << c.out;
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "");
  }
}

TEST_F(EndToEndTest, FullDiskIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  Write("run1/a_1000_SEGs.txt", "TP53\t1\n");
  Outcome o = RunBinary({"run1"}, "/dev/full");
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "segmerge: cannot write standard output\n");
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
