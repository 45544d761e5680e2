#include "test_util.h"

#include <fstream>
#include <random>
#include <sstream>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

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

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

#ifndef _WIN32
Outcome RunBinary(const std::vector<std::string>& args, const RunOptions& options) {
  const std::string scratch =
      (fs::temp_directory_path() / ("segmerge-e2e-" + std::to_string(::getpid()))).string();
  const bool capture = options.outPath.empty() && options.outFd < 0;
  const std::string outPath = capture ? scratch + ".out" : options.outPath;
  const std::string errPath = scratch + ".err";

  std::string binary = SEGMERGE_BINARY;
  std::vector<std::string> copies = args;
  std::vector<char*> argv{binary.data()};
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (options.outFd >= 0) {
    posix_spawn_file_actions_adddup2(&fa, options.outFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Outcome o;
  pid_t pid;
  const int spawned = posix_spawn(&pid, binary.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (spawned == 0) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    int ws = 0;
    rusage usage{};
    while (::wait4(pid, &ws, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        o.timedOut = true;
        ::kill(pid, SIGKILL);
        ::wait4(pid, &ws, 0, &usage);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    o.maxRssKiB = usage.ru_maxrss;
  }
  std::error_code ec;
  if (capture) {
    o.out = Slurp(outPath);
    fs::remove(outPath, ec);
  }
  o.err = Slurp(errPath);
  fs::remove(errPath, ec);
  return o;
}
#endif

std::string Dump(GeneTally tally) {
  const GeneTable table = std::move(tally).Finish();
  std::string out;
  for (size_t g = 0; g < table.size(); ++g) {
    out.append(table.Name(g)).append("\t").append(std::to_string(table.Count(g)));
    out.append("\t");
    table.AppendClusters(g, out);
    out.append("\n");
  }
  return out;
}

}  // namespace segmerge::testing
