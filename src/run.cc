#include "run.h"

#include <utility>

#include "merge.h"

namespace segmerge {

namespace {

// "Cannot open %s!\n" and its kin, formed whole so that they go out in one write.
std::string PathLine(std::string_view before, std::string_view path) {
  std::string line;
  line.reserve(before.size() + path.size() + 2);
  line.append(before).append(path).append("!\n");
  return line;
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

  const Merged merged = MergeDir(segDir);
  if (!merged.listed) {
    out(kListFailedLine);
    return kExitFailed;
  }
  switch (merged.read) {
    case ReadStatus::kOk:
      break;
    case ReadStatus::kCannotOpen:
    case ReadStatus::kNotAFile:
      out(PathLine("Cannot open ", merged.failedFile));
      return kExitFailed;
    case ReadStatus::kReadFailed:
    case ReadStatus::kTableFull:
      out(PathLine("Cannot read ", merged.failedFile));
      return kExitFailed;
  }
  if (!WriteReport(*merged.table, out)) {
    notice(kWriteFailedNotice);
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace segmerge
