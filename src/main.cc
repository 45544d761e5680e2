#include <vector>

#include "host.h"
#include "run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = segmerge::host::CommandLineArgs(argc, argv);
  return segmerge::Run(args, segmerge::host::WriteStdout, segmerge::host::WriteStderr);
}
