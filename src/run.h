// One run of segmerge, from the command-line arguments to the exit status.
#pragma once

#include <span>
#include <string>

#include "report.h"

namespace segmerge {

// Exit statuses of a run.
inline constexpr int kExitOk = 0;      // the whole table was written
inline constexpr int kExitFailed = 1;  // a failure line was written, or the table could not be
inline constexpr int kExitUsage = 2;   // no directory argument

inline constexpr std::string_view kUsageLine = "usage: segmerge DIRECTORY\n";
inline constexpr std::string_view kListFailedLine = "Error happened in the file listing step!\n";
inline constexpr std::string_view kWriteFailedNotice = "segmerge: cannot write standard output\n";

// Runs segmerge on args[0] (later arguments are ignored): lists its SEG files,
// tallies them and writes the table to `out`. Each failure writes its one line
// to `out` instead; only a failed write of the table, when `out` itself is
// what failed, is told on `notice`. Returns the exit status.
int Run(std::span<const std::string> args, const LineSink& out, const LineSink& notice);

}  // namespace segmerge
