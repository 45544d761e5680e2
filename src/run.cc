#include "run.h"

#include <utility>

#include "gene_table.h"
#include "gene_tally.h"
#include "seg_list.h"
#include "seg_read.h"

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

  const ListResult listing = ListDir(segDir, kSegSuffix);
  if (!listing.ok) {
    out(kListFailedLine);
    return kExitFailed;
  }

  GeneTally tally;
  {
    SegReader reader;  // its buffers go before the table is made
    for (const std::string_view listFile : listing.files) {
      switch (reader.ReadSegFile(listFile, listing.nameAt, segDir, tally)) {
        case ReadStatus::kOk:
          continue;
        case ReadStatus::kCannotOpen:
        case ReadStatus::kNotAFile:
          out(PathLine("Cannot open ", listFile));
          return kExitFailed;
        case ReadStatus::kReadFailed:
        case ReadStatus::kTableFull:
          out(PathLine("Cannot read ", listFile));
          return kExitFailed;
      }
    }
  }

  if (!WriteReport(std::move(tally).Finish(), out)) {
    notice(kWriteFailedNotice);
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace segmerge
