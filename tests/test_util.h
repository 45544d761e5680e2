// Fixtures shared by the tests: a temporary directory per test, made the
// working directory, since segmerge reads its argument relative to it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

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

// Renders a tally as "name\tcount\tclusters\n" lines in first-seen order.
std::string Dump(const GeneTally& tally);

}  // namespace segmerge::testing
