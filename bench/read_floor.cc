// The floor of reading a directory of SEG files: lists it as segmerge does,
// then opens every SEG file and reads it through a 4096-byte buffer, and
// does nothing else. What segmerge takes beyond this is the cost of its own
// work; `cat` is a second, higher floor, since it also writes what it reads.
//
//   read_floor DIR
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "seg_list.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: read_floor DIR\n", stderr);
    return 2;
  }
  const segmerge::ListResult listing =
      segmerge::ListDir("./" + std::string(argv[1]), segmerge::kSegSuffix);
  if (!listing.ok) return 1;
  char buf[4096];
  size_t total = 0;
  for (const std::string& path : listing.files) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) total += static_cast<size_t>(n);
    ::close(fd);
  }
  // The byte count keeps the reads from being optimised away.
  return total == 0 && !listing.files.empty() ? 1 : 0;
}
