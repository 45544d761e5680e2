#include <vector>

#include "host.h"
#include "run.h"

int main(int argc, char** argv) {
  using namespace segmerge;
  host::TuneAllocator();
  // Memory may run out as early as the copies of the arguments.
  return UnlessOutOfMemory(
      [&] { return Run(host::CommandLineArgs(argc, argv), host::WriteStdout, host::WriteStderr); },
      host::WriteStderr);
}
