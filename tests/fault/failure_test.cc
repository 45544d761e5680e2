// The run when the system fails beneath it, tried on the whole process: under
// a limit on its address space, and with one call after another made to fail
// by libfiu. Whatever fails, the run ends in one of the outcomes the README
// promises, never in a signal, a hang, or success with anything but the
// whole table.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "test_util.h"

namespace segmerge {
namespace {

using testing::Outcome;
using testing::RunBinary;
using testing::RunOptions;
using testing::Slurp;

constexpr std::string_view kListFailed = "Error happened in the file listing step!\n";
constexpr std::string_view kWriteNotice = "segmerge: cannot write standard output\n";
constexpr std::string_view kMemoryNotice = "segmerge: out of memory\n";

enum class Kind { kTable, kListingFailure, kFileFailure, kWriteFailure, kOutOfMemory, kWrong };

const char* Name(Kind kind) {
  switch (kind) {
    case Kind::kTable:
      return "the table";
    case Kind::kListingFailure:
      return "the listing failure";
    case Kind::kFileFailure:
      return "a file's failure line";
    case Kind::kWriteFailure:
      return "part of the table and the write notice";
    case Kind::kOutOfMemory:
      return "part of the table and the memory notice";
    case Kind::kWrong:
      return "an outcome never promised";
  }
  return "";
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t at; (at = text.find('\n')) != std::string_view::npos; text.remove_prefix(at + 1)) {
    lines.push_back(text.substr(0, at + 1));
  }
  if (!text.empty()) lines.push_back(text);  // cut off inside a line: never a row
  return lines;
}

// Whether every line of `part` is a whole line of `table`, in the table's order.
bool RowsOfTable(std::string_view part, std::string_view table) {
  const std::vector<std::string_view> want = Lines(table);
  size_t next = 0;
  for (std::string_view line : Lines(part)) {
    while (next < want.size() && want[next] != line) ++next;
    if (next == want.size()) return false;
    ++next;
  }
  return true;
}

// Which of the promised outcomes `o` is, given the whole table and the paths
// that a failure line may name.
Kind Judge(const Outcome& o, std::string_view table, const std::vector<std::string>& paths) {
  if (o.timedOut) return Kind::kWrong;
  if (o.status == 0) return o.out == table && o.err.empty() ? Kind::kTable : Kind::kWrong;
  if (o.status != 1) return Kind::kWrong;
  if (o.err.empty()) {
    if (o.out == kListFailed) return Kind::kListingFailure;
    for (const std::string& path : paths) {
      if (o.out == "Cannot open " + path + "!\n" || o.out == "Cannot read " + path + "!\n") {
        return Kind::kFileFailure;
      }
    }
    return Kind::kWrong;
  }
  // Every row but the failed ones is still tried after a failed write; a run
  // out of memory stops at the row it could not form.
  if (o.err == kWriteNotice && o.out != table && RowsOfTable(o.out, table)) {
    return Kind::kWriteFailure;
  }
  if (o.err == kMemoryNotice && table.starts_with(o.out) &&
      (o.out.empty() || o.out.back() == '\n')) {
    return Kind::kOutOfMemory;
  }
  return Kind::kWrong;
}

std::string Describe(const Outcome& o) {
  return "status " + std::to_string(o.status) + (o.timedOut ? " (timed out)" : "") + ", " +
         std::to_string(o.out.size()) + " bytes out, standard error \"" + o.err.substr(0, 200) +
         "\"";
}

class FailureTest : public testing::TempDirTest {
 protected:
  // The whole table of an undisturbed run.
  std::string Table(const std::vector<std::string>& args) {
    const Outcome o = RunBinary(args);
    EXPECT_EQ(o.status, 0) << Describe(o);
    EXPECT_EQ(o.err, "");
    return o.out;
  }
};

#ifdef SEGMERGE_FIU_PRELOAD
// A few SEG files of several buffer loads each, one with CR LF line ends and
// one with a line longer than a load, beside a file that is not one.
std::map<std::string, std::string> FaultFixture() {
  std::map<std::string, std::string> files;
  std::string lf, crlf, longLine;
  for (int i = 0; i < 1500; ++i) {
    const std::string gene = "g" + std::to_string(i * 7 % 40);
    lf += gene + "\tc" + std::to_string(i / 300) + "\n";
    crlf += gene + "\tT cell " + std::to_string(i / 500) + "\t0.5\r\n";
    if (i % 500 == 250) longLine += gene + "\t" + std::string(10000, 'x') + "\tscore\n";
    longLine += gene + "\tlong\n";
  }
  files["run/a_1000_SEGs.txt"] = lf;
  files["run/b_1000_SEGs.txt"] = crlf;
  files["run/c_1000_SEGs.txt"] = longLine;
  files["run/notes.txt"] = "g1\tc1\n";
  return files;
}

struct Fault {
  const char* point;  // libfiu's name for the call
  int err;            // the errno the failing call sets
  Kind seen;          // an outcome some failing call must give; kTable: every one must
};

// Every call of each point in turn is made to fail, one per run.
TEST_F(FailureTest, EveryFailingCallEndsInAPromisedOutcome) {
  for (const auto& [path, bytes] : FaultFixture()) Write(path, bytes);
  const std::string table = Table({"run"});
  ASSERT_GT(Lines(table).size(), 30u);
  const std::vector<std::string> paths = {"./run/a_1000_SEGs.txt", "./run/b_1000_SEGs.txt",
                                          "./run/c_1000_SEGs.txt"};
  const Fault faults[] = {
      {"posix/io/dir/fdopendir", EACCES, Kind::kListingFailure},
      {"posix/io/dir/readdir", EIO, Kind::kListingFailure},
      {"posix/io/oc/open", EACCES, Kind::kFileFailure},
      {"posix/io/rw/read", EIO, Kind::kFileFailure},
      {"posix/io/rw/read", EINTR, Kind::kTable},
      {"posix/io/oc/close", EIO, Kind::kTable},
      {"posix/io/rw/write", EIO, Kind::kWriteFailure},
      {"posix/io/rw/write", EINTR, Kind::kTable},
      {"libc/mm/malloc", ENOMEM, Kind::kOutOfMemory},
      {"posix/mm/mmap", ENOMEM, Kind::kOutOfMemory},
  };
  const std::string callsFile = (root / "calls").string();
  int runs = 0;
  for (const Fault& fault : faults) {
    SCOPED_TRACE(std::string(fault.point) + " failing with errno " + std::to_string(fault.err));
    RunOptions options;
    options.timeoutSeconds = 20;
    options.env = {"LD_PRELOAD=" SEGMERGE_FIU_PRELOAD ":" SEGMERGE_FAIL_NTH,
                   "SEGMERGE_FAULT_POINT=" + std::string(fault.point),
                   "SEGMERGE_FAULT_ERRNO=" + std::to_string(fault.err),
                   "SEGMERGE_FAULT_CALLS=" + callsFile, "SEGMERGE_FAULT_AT=0"};
    // Counted on an undisturbed run: the fixture reaches every point.
    ASSERT_EQ(RunBinary({"run"}, options).out, table);
    const long calls = std::stol("0" + Slurp(callsFile));
    ASSERT_GT(calls, 0) << "the point is never reached";

    std::map<Kind, int> kinds;
    for (long at = 1; at <= calls; ++at) {
      options.env.back() = "SEGMERGE_FAULT_AT=" + std::to_string(at);
      const Outcome o = RunBinary({"run"}, options);
      ++runs;
      const Kind kind = Judge(o, table, paths);
      ++kinds[kind];
      EXPECT_NE(kind, Kind::kWrong) << "call " << at << " of " << calls << ": " << Describe(o);
      if (fault.seen == Kind::kTable) {
        EXPECT_EQ(kind, Kind::kTable) << "call " << at << " of " << calls << ": " << Describe(o);
      }
    }
    EXPECT_GT(kinds[fault.seen], 0) << "no failing call gave " << Name(fault.seen);
    std::string tally;
    for (const auto& [kind, n] : kinds)
      tally += std::string(" ") + Name(kind) + ": " + std::to_string(n) + ";";
    std::printf("%s, errno %d: %ld calls;%s\n", fault.point, fault.err, calls, tally.c_str());
  }
  std::printf("%d injected runs\n", runs);
}
#endif

// A cluster node's memory limit, as `ulimit -v` sets it: from too small to
// start to enough, every run gives the table or the memory notice.
TEST_F(FailureTest, AddressSpaceLimitGivesTheTableOrTheNotice) {
  for (int f = 0; f < 100; ++f) {
    std::string bytes;
    for (int i = 0; i < 2000; ++i) {
      bytes += "gene" + std::to_string((f * 2000 + i) * 7919 % 150000) + "\tc" +
               std::to_string(i / 400) + "\n";
    }
    Write("run/s" + std::to_string(f) + "_1000_SEGs.txt", bytes);
  }
  const std::string table = Table({"run"});
  std::map<Kind, int> kinds;
  for (uint64_t mib : {2, 4, 8, 12, 16, 24, 32, 48, 64, 96, 128, 256, 512}) {
    RunOptions options;
    options.addressSpaceLimit = mib << 20;
    const Outcome o = RunBinary({"run"}, options);
    SCOPED_TRACE(std::to_string(mib) + " MiB: " + Describe(o));
    // Too small for the program to be loaded at all: the loader says so.
    if (o.status == 127 && o.out.empty()) continue;
    const Kind kind = Judge(o, table, {});
    EXPECT_TRUE(kind == Kind::kTable || kind == Kind::kOutOfMemory) << Name(kind);
    ++kinds[kind];
  }
  EXPECT_GT(kinds[Kind::kOutOfMemory], 0);
  EXPECT_GT(kinds[Kind::kTable], 0);
}

// Every limit from too small to start to enough for the bundled example, in
// steps finer than the smallest allocation the run makes from the system:
// once the program has started, each gives the table or the notice. Near the
// bottom of that range memory is so short that even throwing the notice's
// exception needs room held back for it. The static binary, which has no
// loader to say that it cannot start, dies by a signal there instead.
TEST_F(FailureTest, EveryAddressSpaceLimitFromStartToEnoughGivesTheTableOrTheNotice) {
  std::filesystem::copy(std::filesystem::path(SEGMERGE_SOURCE_DIR) / "examples" / "liver-run",
                        root / "run");
  constexpr uint64_t kStepKiB = 16;
  for (const std::string binary : {SEGMERGE_BINARY, SEGMERGE_STATIC_BINARY}) {
    SCOPED_TRACE(binary);
    RunOptions options;
    options.binary = binary;
    const std::string table = RunBinary({"run"}, options).out;
    ASSERT_EQ(table.rfind("gene\tclusterDist\tclusters\n", 0), 0u);

    // Outcomes by ranges of limits, for the log.
    std::string ranges, last;
    uint64_t from = 0;
    bool started = false;
    int tables = 0;
    for (uint64_t kib = 256; kib <= (64 << 10) && tables < 16; kib += kStepKiB) {
      options.addressSpaceLimit = kib << 10;
      const Outcome o = RunBinary({"run"}, options);
      std::string seen;
      if (!started && o.out.empty() && (o.status == 127 || o.status == 128 + SIGSEGV)) {
        seen = "cannot start, status " + std::to_string(o.status);
      } else {
        started = true;
        const Kind kind = Judge(o, table, {});
        EXPECT_TRUE(kind == Kind::kTable || kind == Kind::kOutOfMemory)
            << kib << " KiB: " << Describe(o);
        seen = Name(kind);
        if (kind == Kind::kTable) ++tables;
      }
      if (seen != last) {
        if (!last.empty())
          ranges +=
              std::to_string(from) + "-" + std::to_string(kib - kStepKiB) + " KiB: " + last + "\n";
        from = kib;
        last = seen;
      }
    }
    EXPECT_TRUE(started);
    EXPECT_EQ(tables, 16) << "no limit up to 64 MiB gave the table";
    std::printf("%s\n%s%lu KiB and up: %s\n", binary.c_str(), ranges.c_str(),
                static_cast<unsigned long>(from), last.c_str());
  }
}

}  // namespace
}  // namespace segmerge
