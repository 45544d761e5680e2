// Preloaded after libfiu's POSIX preload library, which puts a failure point
// in each of the system calls and C library functions it wraps: makes one
// call at one point fail, and counts the calls that point sees.
//
//   SEGMERGE_FAULT_POINT  the point, such as posix/io/rw/read
//   SEGMERGE_FAULT_AT     which call fails, from 1; 0 or unset: none, only count
//   SEGMERGE_FAULT_ERRNO  the errno that the failing call sets
//   SEGMERGE_FAULT_CALLS  a file that receives the count when the process ends
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FIU_ENABLE 1
#include <fiu-control.h>
#include <fiu.h>

namespace {

const char* point = nullptr;
long failAt = 0;
long calls = 0;

// Asked by libfiu at every call of the point; nothing here may allocate,
// since malloc may be the point.
int FailNth(const char*, int*, void**, unsigned int*) { return ++calls == failAt; }

__attribute__((constructor)) void Start() {
  point = std::getenv("SEGMERGE_FAULT_POINT");
  if (point == nullptr) return;
  const char* at = std::getenv("SEGMERGE_FAULT_AT");
  const char* err = std::getenv("SEGMERGE_FAULT_ERRNO");
  failAt = at == nullptr ? 0 : std::atol(at);
  fiu_init(0);
  fiu_enable_external(point, 1,
                      reinterpret_cast<void*>(static_cast<intptr_t>(err ? std::atoi(err) : EIO)), 0,
                      FailNth);
}

__attribute__((destructor)) void Stop() {
  if (point == nullptr) return;
  fiu_disable(point);  // the count is written with the calls it counts
  const char* path = std::getenv("SEGMERGE_FAULT_CALLS");
  if (path == nullptr) return;
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%ld\n", calls);
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  if (::write(fd, text, static_cast<size_t>(n)) != n) std::abort();
  ::close(fd);
}

}  // namespace

// A build with 64-bit file offsets lists a directory with readdir64, which
// libfiu's preload library does not wrap: it gets readdir's point here.
extern "C" struct dirent64* readdir64(DIR* dir) {
  using Real = struct dirent64* (*)(DIR*);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "readdir64"));
  if (fiu_fail("posix/io/dir/readdir")) {
    errno = static_cast<int>(reinterpret_cast<intptr_t>(fiu_failinfo()));
    return nullptr;
  }
  return real(dir);
}

// A file of a listed directory is opened with openat, which libfiu's preload
// library does not wrap either: it gets open's point here, beside the open
// of the directory itself. With 64-bit file offsets, as segmerge is built,
// the header names this definition openat64, the call segmerge makes.
extern "C" int openat(int dirfd, const char* path, int flags, ...) {
  using Real = int (*)(int, const char*, int, ...);
  static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "openat"));
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (fiu_fail("posix/io/oc/open")) {
    errno = static_cast<int>(reinterpret_cast<intptr_t>(fiu_failinfo()));
    return -1;
  }
  return real(dirfd, path, flags, mode);
}
