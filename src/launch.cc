/*
 * Turns the host's console facts into a yes or no, and on yes sends the help text to the caller's
 * sink, then blocks until Enter.
 */
#include "launch.h"

namespace segmerge {

bool StartedByDoubleClick(const host::ConsoleFacts& facts) {
  // All three must hold: a wrong yes would leave a script waiting for an Enter that nobody
  // presses.
  return facts.aloneOnConsole && facts.inputIsConsole && facts.outputIsConsole;
}

std::string DoubleClickHelp(std::string_view program) {
  // The command is given for cmd.exe, where ">" saves the table's bytes as
  // they are; Windows PowerShell 5.1 would re-encode them.
  std::string command = "\"";
  // The quotes keep a path with spaces as one word: C:\My Tools\segmerge.exe becomes "C:\My
  // Tools\segmerge.exe" run1 > table.tsv.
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

void HelpIfDoubleClicked(const LineSink& out, const LaunchHost& launch) {
  if (!StartedByDoubleClick(launch.probeConsole())) return;
  out(DoubleClickHelp(launch.programPath()));
  // Comes after the text, whose last line asks for this Enter.
  launch.waitForEnter();
}

}  // namespace segmerge
