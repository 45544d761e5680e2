// Fixtures shared by the tests: a temporary directory per test, made the
// working directory, since segmerge reads its argument relative to it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tally.h"

namespace segmerge::testing {

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `bytes` to `rel` (relative to the temporary directory), creating
  // parent directories as needed.
  void Write(const std::filesystem::path& rel, std::string_view bytes);
  void MakeDir(const std::filesystem::path& rel);
  // Makes `rel` a symbolic link to `target`, which need not exist.
  void Link(const std::filesystem::path& target, const std::filesystem::path& rel,
            bool toDirectory = false);

  std::filesystem::path root;

 private:
  std::filesystem::path oldCwd;
};

// What a run of the built binary left behind.
struct Outcome {
  int status = -1;  // exit status, or 128 + the signal that ended it
  bool timedOut = false;
  std::string out;  // standard output, unless it went elsewhere
  std::string err;  // standard error
  long maxRssKiB = 0;
};

struct RunOptions {
  std::string outPath;  // where standard output goes; empty: captured into Outcome::out
  int outFd = -1;       // or this descriptor
  int timeoutSeconds = 60;
};

// Runs the built segmerge with `args` in the working directory. A run that
// outlives the timeout is killed and marked timedOut.
Outcome RunBinary(const std::vector<std::string>& args, const RunOptions& options = {});

std::string Slurp(const std::filesystem::path& p);

// Finishes a tally and renders it as "name\tcount\tclusters\n" lines in
// first-seen order.
std::string Dump(GeneTally tally);

}  // namespace segmerge::testing
