#include "launch.h"

#include <gtest/gtest.h>

#include <string>

namespace segmerge {
namespace {

TEST(StartedByDoubleClickTest, OnlyAloneOnAConsoleThatIsBothInputAndOutput) {
  struct Case {
    bool alone, input, output, want;
  } cases[] = {
      {true, true, true, true},      // Explorer: a console of its own, nothing redirected
      {false, true, true, false},    // typed in cmd or PowerShell, which share the console
      {true, false, true, false},    // input from a file or a pipe
      {true, true, false, false},    // output to a file or a pipe
      {true, false, false, false},   // started by another program with both redirected
      {false, false, true, false},   // a shell's, with input redirected
      {false, true, false, false},   // a shell's, with output redirected
      {false, false, false, false},  // every POSIX run
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartedByDoubleClick({c.alone, c.input, c.output}), c.want)
        << c.alone << c.input << c.output;
  }
}

TEST(DoubleClickHelpTest, NamesTheProgramEvenWhenItsPathIsUnknown) {
  EXPECT_NE(DoubleClickHelp("").find("\"segmerge.exe\" run1 > table.tsv"), std::string::npos);
}

}  // namespace
}  // namespace segmerge
