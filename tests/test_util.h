// Fixtures shared by the tests: a temporary directory per test, made the
// working directory, since segmerge reads its argument relative to it; and a
// way to run the built binary.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "gene_tally.h"

namespace segmerge::testing {

// A path from UTF-8 bytes, on every host (a plain std::string would be taken
// in the Windows ANSI code page).
std::filesystem::path Utf8Path(std::string_view utf8);

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `bytes` to `rel` (UTF-8, relative to the temporary directory),
  // creating parent directories as needed.
  void Write(std::string_view rel, std::string_view bytes);
  void MakeDir(std::string_view rel);
  // Makes `rel` a symbolic link to `target`, which need not exist. Returns
  // false where the host will not make one (Windows without the privilege).
  [[nodiscard]] bool Link(std::string_view target, std::string_view rel, bool toDirectory = false);

  // Whether the file system takes `name` as a file's name. APFS, for one,
  // refuses names that are not valid UTF-8.
  bool TakesName(std::string_view name);

  std::filesystem::path root;

 private:
  std::filesystem::path oldCwd;
};

#define SEGMERGE_LINK_OR_SKIP(...) \
  if (!Link(__VA_ARGS__)) GTEST_SKIP() << "no symbolic links on this host"
#define SEGMERGE_NAME_OR_SKIP(name) \
  if (!TakesName(name)) GTEST_SKIP() << "the file system refuses names that are not UTF-8"

// What a run of the built binary left behind.
struct Outcome {
  int status = -1;  // exit status, or 128 + the signal that ended it
  bool timedOut = false;
  std::string out;  // standard output, unless it went elsewhere
  std::string err;  // standard error
  long maxRssKiB = 0;
};

struct RunOptions {
  std::string binary;   // the program to run; empty: the built segmerge (POSIX)
  std::string outPath;  // where standard output goes; empty: captured into Outcome::out
  int outFd = -1;       // or this descriptor (POSIX)
  int timeoutSeconds = 60;
  std::vector<std::string> env;    // "NAME=value" added to the environment (POSIX)
  uint64_t addressSpaceLimit = 0;  // RLIMIT_AS of the run, in bytes; 0: none (POSIX)
};

// Runs the built segmerge with `args` (UTF-8) in the working directory. A
// run that outlives the timeout is killed and marked timedOut.
Outcome RunBinary(const std::vector<std::string>& args, const RunOptions& options = {});

std::string Slurp(const std::filesystem::path& p);

// Finishes a tally and renders it as "name\tcount\tclusters\n" lines in
// first-seen order.
std::string Dump(GeneTally tally);
// The gene's cluster list, as its row holds it.
std::string Clusters(const GeneTable& table, size_t gene);

}  // namespace segmerge::testing
