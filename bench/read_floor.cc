// The floors of a run over a directory of SEG files. Lists it as segmerge
// does, then opens every SEG file and reads it through a 4096-byte buffer,
// and does nothing else with what it read: the read-only floor. Given the
// lengths of the rows of segmerge's own table (one decimal a line, header
// included), it then also writes that many rows to standard output, one write
// each, of those lengths: the floor that the rules on output allow, since
// every output line must be formed whole and written in one write. The rows'
// bytes are zeros, not the table: no tool can spend less to write them.
//
//   read_floor DIR [ROW_LENGTHS]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "file_label.h"
#include "seg_list.h"

namespace {

bool WriteAll(const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fputs("usage: read_floor DIR [ROW_LENGTHS]\n", stderr);
    return 2;
  }
  std::vector<size_t> rows;
  if (argc == 3) {
    std::ifstream lengths(argv[2]);
    for (size_t n; lengths >> n;) rows.push_back(n);
    if (rows.empty()) return 1;
  }
  const std::string segDir = "./" + std::string(argv[1]);
  const segmerge::ListResult listing =
      segmerge::ListDir(segmerge::host::Directory(segDir), segmerge::kSegSuffix);
  if (listing.error != 0) return 1;
  // Each file by its name in the directory held open, as segmerge opens it.
  const int dir = ::open(segDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 1;
  char buf[4096];
  size_t total = 0;
  std::string cname;  // one buffer for every name's C string
  for (const std::string_view name : listing.names) {
    cname.assign(name);
    const int fd = ::openat(dir, cname.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) total += static_cast<size_t>(n);
    ::close(fd);
  }
  if (!rows.empty()) {
    const std::vector<char> zeros(*std::max_element(rows.begin(), rows.end()), '\0');
    for (const size_t n : rows) {
      if (!WriteAll(zeros.data(), n)) return 1;
    }
  }
  // The byte count keeps the reads from being optimised away.
  return total == 0 && !listing.names.empty() ? 1 : 0;
}
