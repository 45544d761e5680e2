#include "run.h"

#include <utility>

#include "seg_list.h"
#include "seg_read.h"
#include "tally.h"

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

bool StartedByDoubleClick(const host::ConsoleFacts& facts) {
  return facts.aloneOnConsole && facts.inputIsConsole && facts.outputIsConsole;
}

std::string DoubleClickHelp(std::string_view program) {
  // The command is given for cmd.exe, where ">" saves the table's bytes as
  // they are; Windows PowerShell 5.1 would re-encode them.
  std::string command = "\"";
  command.append(program.empty() ? "segmerge.exe" : program).append("\" run1 > table.tsv");
  std::string help =
      "\n"
      "segmerge is a command-line program: it needs the name of a folder of SEG\n"
      "files, and does nothing when it is opened by a double-click. To run it:\n"
      "  1. In Explorer, open the folder that holds your folder of SEG files.\n"
      "  2. Click the address bar, type cmd and press Enter: a Command Prompt opens\n"
      "     there. (Right-click > Open in Terminal opens a terminal there too; if it\n"
      "     is PowerShell, type cmd in it and press Enter first.)\n"
      "  3. Type this, with your folder's name in place of run1, and press Enter:\n"
      "       ";
  help.append(command).append(
      "\n"
      "     The table is then in table.tsv, beside your folder.\n"
      "\n"
      "Press Enter to close this window.\n");
  return help;
}

int Run(std::span<const std::string> args, const LineSink& out, const LineSink& notice,
        const LaunchHost& launch) {
  if (args.empty()) {
    out(kUsageLine);
    if (StartedByDoubleClick(launch.probeConsole())) {
      out(DoubleClickHelp(launch.programPath()));
      launch.waitForEnter();
    }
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
  for (const std::string& listFile : listing.files) {
    switch (ReadSegFile(listFile, segDir, tally)) {
      case ReadStatus::kOk:
        continue;
      case ReadStatus::kCannotOpen:
        out(PathLine("Cannot open ", listFile));
        return kExitFailed;
      case ReadStatus::kCannotRead:
        out(PathLine("Cannot read ", listFile));
        return kExitFailed;
    }
  }

  if (!WriteReport(std::move(tally).Finish(), out)) {
    notice(kWriteFailedNotice);
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace segmerge
