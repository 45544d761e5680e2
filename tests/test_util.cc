#include "test_util.h"

#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace segmerge::testing {

void TempDirTest::SetUp() {
  oldCwd = fs::current_path();
  std::random_device rd;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100 && root.empty(); ++attempt) {
    fs::path candidate = base / ("segmerge-test-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) root = candidate;
  }
  ASSERT_FALSE(root.empty()) << "could not make a temporary directory";
  fs::current_path(root);
}

void TempDirTest::TearDown() {
  fs::current_path(oldCwd);
  std::error_code ec;
  if (!root.empty()) fs::remove_all(root, ec);
}

void TempDirTest::Write(const fs::path& rel, std::string_view bytes) {
  const fs::path p = root / rel;
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << p;
}

void TempDirTest::MakeDir(const fs::path& rel) { fs::create_directories(root / rel); }

void TempDirTest::Link(const fs::path& target, const fs::path& rel, bool toDirectory) {
  std::error_code ec;
  fs::create_directories((root / rel).parent_path());
  if (toDirectory) {
    fs::create_directory_symlink(target, root / rel, ec);
  } else {
    fs::create_symlink(target, root / rel, ec);
  }
  ASSERT_FALSE(ec) << "cannot make a symbolic link " << rel << ": " << ec.message();
}

std::string Dump(const GeneTally& tally) {
  std::string out;
  for (size_t g = 0; g < tally.size(); ++g) {
    out.append(tally.Name(g)).append("\t").append(std::to_string(tally.Count(g)));
    out.append("\t").append(tally.Clusters(g)).append("\n");
  }
  return out;
}

}  // namespace segmerge::testing
