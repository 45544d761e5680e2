// One run of segmerge, from the command-line arguments to the exit status:
// the library's merge and rows, written out as the command line's lines.
#pragma once

#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host.h"
#include "launch.h"
#include "out_of_memory.h"
#include "segmerge.h"

namespace segmerge {

// Exit statuses of a run.
inline constexpr int kExitOk = 0;      // the whole table was written
inline constexpr int kExitFailed = 1;  // a failure line was written, or the table could not be
inline constexpr int kExitUsage = 2;   // no directory argument

inline constexpr std::string_view kUsageLine = "usage: segmerge DIRECTORY\n";
inline constexpr std::string_view kWriteFailedNotice = "segmerge: cannot write standard output\n";

// Runs segmerge on args[0] (later arguments are ignored): lists its SEG files,
// tallies them and writes the table to `out`. Each failure writes its one line
// to `out` instead; a failed write of the table, when `out` itself is what
// failed, and memory running out are told on `notice`. Without an argument
// the usage line goes to `out`, followed, when StartedByDoubleClick, by
// DoubleClickHelp and a wait for Enter. Returns the exit status.
int Run(std::span<const std::string> args, const LineSink& out, const LineSink& notice,
        const LaunchHost& launch = {});

// Returns body()'s exit status, with the command line's reserve held for
// memory running out (out_of_memory.h); or, when memory runs out in the
// command line's own work around the library's (the arguments' copies),
// kExitFailed, after kOutOfMemoryLine went to `notice` in one write. What
// body had written stays. std::length_error, a string asked to grow past the
// most it can hold, is memory running out too.
template <typename Body>
int UnlessOutOfMemory(Body&& body, const LineSink& notice) {
  const OutOfMemoryReserve reserve;
  if (!reserve.held()) {
    notice(kOutOfMemoryLine);
    return kExitFailed;
  }
  try {
    return body();
  } catch (const std::bad_alloc&) {
    notice(kOutOfMemoryLine);
    return kExitFailed;
  } catch (const std::length_error&) {
    notice(kOutOfMemoryLine);
    return kExitFailed;
  }
}

}  // namespace segmerge
