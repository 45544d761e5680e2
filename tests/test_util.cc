/*
 * Gives the tests a temporary directory to work in, a way to run the segmerge binary, and text
 * forms of tallies and tables to compare. The fixture makes a fresh directory and moves the
 * process into it; its helpers place files and links there by UTF-8 names, and TearDown goes back
 * and removes it. RunBinary has a POSIX and a Windows form with the same last step: the child
 * writes to files, which CollectOutputs reads into the Outcome after the child has ended. The
 * scratch files are named by process id alone, so runs in one process must follow one another.
 */
#include "test_util.h"

#include <fstream>
#include <random>
#include <sstream>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif
#ifdef __APPLE__
#include <crt_externs.h>  // _NSGetEnviron: a program's environ is not visible to a library there
#endif

namespace fs = std::filesystem;

namespace segmerge::testing {

// The char8_t string tells the path that its bytes are UTF-8. From plain chars, Windows would read
// them in the code page of the system.
fs::path Utf8Path(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

void TempDirTest::SetUp() {
  oldCwd = fs::current_path();
  std::random_device rd;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100 && root.empty(); ++attempt) {
    fs::path candidate = base / ("segmerge-test-" + std::to_string(rd()));
    std::error_code ec;
    // create_directory gives false, without an error, for a directory that exists, so only one
    // made by this very call becomes the root. A name already taken leads to another random one,
    // up to 100 times.
    if (fs::create_directory(candidate, ec)) root = candidate;
  }
  ASSERT_FALSE(root.empty()) << "could not make a temporary directory";
  fs::current_path(root);
}

#ifdef _WIN32
namespace {

// Removes the long-form `path` and all below it, by long-form paths, which
// neither the old path limit nor a name such as "nul.x" stops; the C++
// library's remove_all is stopped by both.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  const HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      // DeleteFileW refuses a read-only file, so the attributes are reset first.
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      const DWORD attrs = found.dwFileAttributes;
      if ((attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW(child.c_str());
      } else if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        RemoveDirectoryW(child.c_str());  // a link: not what it points to
      } else {
        RemoveTree(child);
      }
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  // Only an empty directory can be removed, so this comes after its entries are gone and the
  // search handle is closed.
  RemoveDirectoryW(path.c_str());
}

}  // namespace
#endif

void TempDirTest::TearDown() {
  // The process has to leave the directory before it is removed, since Windows does not delete a
  // working directory.
  fs::current_path(oldCwd);
  if (root.empty()) return;
#ifdef _WIN32
  // The prefix turns off the system's own path parsing, slashes included, so make_preferred must
  // first turn them into backslashes.
  RemoveTree(LR"(\\?\)" + fs::path(root).make_preferred().wstring());
#else
  std::error_code ec;
  fs::remove_all(root, ec);
#endif
}

// Makes the parent directories as needed and replaces a file that is already there. Binary mode
// keeps Windows from turning each LF into CR LF, which would change the bytes under test.
void TempDirTest::Write(std::string_view rel, std::string_view bytes) {
  const fs::path p = root / Utf8Path(rel);
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << p;
}

void TempDirTest::MakeDir(std::string_view rel) { fs::create_directories(root / Utf8Path(rel)); }

// The target is stored as given: it may name nothing, and a relative one starts from the link's
// own directory, not from the root. `toDirectory` matters on Windows, where a link is made as one
// kind or the other.
bool TempDirTest::Link(std::string_view target, std::string_view rel, bool toDirectory) {
  const fs::path link = root / Utf8Path(rel);
  fs::create_directories(link.parent_path());
#ifdef _WIN32
  // The C++ library of MinGW makes no links; the system call does, where the
  // user may (developer mode, or Wine).
  const fs::path to = Utf8Path(target).make_preferred();
  DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (toDirectory) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
  // Wine answers success and makes nothing: believe only a link that is there.
  return CreateSymbolicLinkW(link.c_str(), to.c_str(), flags) != 0 &&
         (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  std::error_code ec;
  if (toDirectory) {
    fs::create_directory_symlink(Utf8Path(target), link, ec);
  } else {
    fs::create_symlink(Utf8Path(target), link, ec);
  }
  // A link that cannot be made fails the test here, besides giving false.
  EXPECT_FALSE(ec) << "cannot make a symbolic link " << link << ": " << ec.message();
  return !ec;
#endif
}

bool TempDirTest::TakesName(std::string_view name) {
  const fs::path probe = root / Utf8Path(name);
  std::error_code ec;
  {
    // The block closes the file before it is removed, since Windows does not delete a file that
    // this stream holds open.
    std::ofstream f(probe, std::ios::binary);
    if (!f) return false;
  }
  fs::remove(probe, ec);
  return true;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

namespace {

// Reads what the run wrote to its scratch files into `o`, and removes them.
void CollectOutputs(Outcome& o, const fs::path& outPath, const fs::path& errPath) {
  std::error_code ec;
  // An empty path means that the caller chose where the output goes; that file is left in place.
  if (!outPath.empty()) {
    o.out = Slurp(outPath);
    fs::remove(outPath, ec);
  }
  o.err = Slurp(errPath);
  fs::remove(errPath, ec);
}

}  // namespace

#ifndef _WIN32
namespace {

char** Environment() {
#ifdef __APPLE__
  return *_NSGetEnviron();
#else
  return environ;
#endif
}

// getrusage's peak resident size is in KiB on Linux and in bytes on macOS.
long MaxRssKiB(const rusage& usage) {
#ifdef __APPLE__
  return static_cast<long>(usage.ru_maxrss / 1024);
#else
  return usage.ru_maxrss;
#endif
}

}  // namespace

Outcome RunBinary(const std::vector<std::string>& args, const RunOptions& options) {
  const std::string scratch =
      (fs::temp_directory_path() / ("segmerge-e2e-" + std::to_string(::getpid()))).string();
  const bool capture = options.outPath.empty() && options.outFd < 0;
  const std::string outPath = capture ? scratch + ".out" : options.outPath;
  const std::string errPath = scratch + ".err";

  // The emulator's words, if any, then the binary, then its arguments.
  std::vector<std::string> words{SEGMERGE_EMULATOR};
  words.push_back(options.binary.empty() ? SEGMERGE_BINARY : options.binary);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into `words`, so the list must be complete before they are taken: a later
  // push_back could move the strings. The same holds for `env` below.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The given settings go before the inherited ones, as getenv in the usual C libraries returns
  // the first match.
  std::vector<std::string> env = options.env;
  for (char** e = Environment(); *e != nullptr; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  Outcome o;
  pid_t pid = -1;
  if (options.addressSpaceLimit == 0) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (options.outFd >= 0) {
      posix_spawn_file_actions_adddup2(&fa, options.outFd, 1);
    } else {
      posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // After a failed spawn the value of pid is not defined, so it is set to -1, which skips the
    // wait below.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
  } else {
    // A limit is set in the child alone, between fork and exec, where only
    // async-signal-safe calls may follow. (Never under an emulator: a forked
    // qemu-user guest may spin before it reaches exec.)
    pid = ::fork();
    if (pid == 0) {
      const int out = options.outFd >= 0
                          ? options.outFd
                          : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      // Status 126 stands for a failed setup and 127 for a failed exec. The child leaves by _exit,
      // so it neither runs the parent's exit handlers nor flushes copies of its buffers.
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
          ::setrlimit(RLIMIT_AS, &limit) != 0) {
        ::_exit(126);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }
  if (pid > 0) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    int ws = 0;
    rusage usage{};
    // With WNOHANG the call returns 0 while the child still runs, so this looks again every
    // millisecond. wait4 also fills in the usage of this one child. After a kill, a second,
    // blocking wait collects the child.
    while (::wait4(pid, &ws, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        o.timedOut = true;
        ::kill(pid, SIGKILL);
        ::wait4(pid, &ws, 0, &usage);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A child ended by a signal gets 128 plus its number, so a timeout's SIGKILL, 9, reads as 137.
    o.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    o.maxRssKiB = MaxRssKiB(usage);
  }
  CollectOutputs(o, capture ? fs::path(outPath) : fs::path(), errPath);
  return o;
}
#else
namespace {

// The first conversion measures and the second fills. The call fails on a length of 0, hence the
// early return.
std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// Quotes one argument so that CommandLineToArgvW gives it back unchanged.
void AppendQuoted(std::wstring& cmd, const std::wstring& arg) {
  cmd += L" \"";
  // Backslashes count as escapes only before a quote. A run of n before a quote in the argument
  // becomes 2n + 1, so one backslash and a quote turn into three and the quote; elsewhere a run is
  // written as it is.
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
    } else if (c == L'"') {
      cmd.append(slashes * 2 + 1, L'\\');
      slashes = 0;
    } else {
      cmd.append(slashes, L'\\');
      slashes = 0;
    }
    if (c != L'\\') cmd += c;
  }
  // A run at the very end stands before the closing quote, so it is doubled to keep that quote
  // from being escaped.
  cmd.append(slashes * 2, L'\\');
  cmd += L'"';
}

HANDLE OpenForChild(const fs::path& p) {
  // The TRUE makes the handle inheritable; without it the child could not use it as its output.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(p.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

Outcome RunBinary(const std::vector<std::string>& args, const RunOptions& options) {
  const fs::path scratch =
      fs::temp_directory_path() / ("segmerge-e2e-" + std::to_string(GetCurrentProcessId()));
  const bool capture = options.outPath.empty();
  const fs::path outPath =
      capture ? fs::path(scratch.wstring() + L".out") : Utf8Path(options.outPath);
  const fs::path errPath = scratch.wstring() + L".err";

  std::wstring cmd = L"\"" + Wide(SEGMERGE_BINARY) + L"\"";
  for (const std::string& a : args) AppendQuoted(cmd, Wide(a));

  Outcome o;
  HANDLE out = OpenForChild(outPath);
  HANDLE err = OpenForChild(errPath);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant.
  if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(options.timeoutSeconds) * 1000) ==
        WAIT_TIMEOUT) {
      o.timedOut = true;
      TerminateProcess(pi.hProcess, 255);
      // TerminateProcess returns before the process is gone; the wait makes sure that its handles
      // on the output files are closed.
      WaitForSingleObject(pi.hProcess, INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    o.status = static_cast<int>(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // The files were opened without sharing deletion, so CollectOutputs could not remove them while
  // these handles are open.
  CloseHandle(out);
  CloseHandle(err);
  CollectOutputs(o, capture ? outPath : fs::path(), errPath);
  return o;
}
#endif

// Finish uses the tally up, so it is taken by value and callers move theirs in. The buffer and row
// serve every gene in turn, so each line is copied out before the next one is spelled.
std::string Dump(GeneTally tally) {
  const GeneTable table = std::move(tally).Finish();
  std::string out;
  RowBuffer buffer;
  Row row;
  for (uint32_t g = 0; g < table.size(); ++g) {
    table.SpellRow(g, buffer, row);
    out.append(row.line);
  }
  return out;
}

std::string Clusters(const GeneTable& table, size_t gene) {
  RowBuffer buffer;
  Row row;
  table.SpellRow(static_cast<uint32_t>(gene), buffer, row);
  return std::string(row.clusters);
}

}  // namespace segmerge::testing
