#include "run.h"

#include <variant>

namespace segmerge {

namespace {

// The failure's line on `out`, but memory running out, which is told on
// `notice` as it is when the command line's own work runs out.
int Failed(const Failure& failure, const LineSink& out, const LineSink& notice) {
  if (failure.cause == Cause::kOutOfMemory) {
    notice(kOutOfMemoryLine);
  } else {
    out(FailureLine(failure));
  }
  return kExitFailed;
}

}  // namespace

int Run(std::span<const std::string> args, const LineSink& out, const LineSink& notice,
        const LaunchHost& launch) {
  if (args.empty()) {
    out(kUsageLine);
    HelpIfDoubleClicked(out, launch);
    return kExitUsage;
  }
  // The argument is taken verbatim, relative to the working directory, even
  // when it is absolute or empty.
  const std::string segDir = "./" + args[0];

  const std::variant<Table, Failure> merged = Merge(segDir);
  if (const Failure* failure = std::get_if<Failure>(&merged)) return Failed(*failure, out, notice);
  // Every row is written, even after a write failed.
  bool written = out(kTableHeader);
  RowWalk rows(std::get<Table>(merged));
  while (const Row* row = rows.Next()) written = out(row->line) && written;
  if (rows.failure()) return Failed(*rows.failure(), out, notice);
  if (!written) {
    notice(kWriteFailedNotice);
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace segmerge
