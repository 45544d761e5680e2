// How segmerge was launched: typed in a shell, or double-clicked in
// Explorer, where its window would close the moment it ends. A double-clicked
// run is told how to run it properly, and waits for Enter.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host.h"

namespace segmerge {

// The host's services that a run started without an argument may need,
// passed in so that a test can stand in for them.
struct LaunchHost {
  std::function<host::ConsoleFacts()> probeConsole = host::ProbeConsole;
  std::function<std::string()> programPath = host::ProgramPath;
  std::function<void()> waitForEnter = host::WaitForEnter;
};

// Whether segmerge was, by every sign, double-clicked: alone on a console that
// is both its standard input and its standard output. Then its window would
// close as soon as it ends. Run from a shell, or with a stream redirected, it
// was not.
bool StartedByDoubleClick(const host::ConsoleFacts& facts);

// What a person who double-clicked `program` (its full path; empty when
// unknown) reads after the usage line: that segmerge is a command-line
// program, how to open a terminal beside the run's folder, and what to type.
std::string DoubleClickHelp(std::string_view program);

// Without an argument, after the usage line: when StartedByDoubleClick,
// writes DoubleClickHelp to `out` and waits for Enter.
void HelpIfDoubleClicked(const LineSink& out, const LaunchHost& launch);

}  // namespace segmerge
