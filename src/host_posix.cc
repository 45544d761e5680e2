// POSIX host: Linux and other Unix-like systems.
#include <dirent.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <fcntl.h>
#if defined(__linux__)
#include <sys/random.h>
#endif
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "host.h"

namespace segmerge::host {

// Without 64-bit offsets a 32-bit build's readdir fails (EOVERFLOW) on any
// directory whose file system hands out 64-bit cookies, and the listing would
// fail for a directory that is plainly there. The build asks for them.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

const std::string_view PthSep = "/";

namespace {

// POSIX calls need a NUL-terminated name; a name holding a NUL byte cannot name
// anything, so it is refused rather than silently cut short.
bool ToCPath(std::string_view path, std::string& out) {
  if (path.find('\0') != std::string_view::npos) return false;
  out.assign(path);
  return true;
}

bool WriteFd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::vector<std::string> CommandLineArgs(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

struct Directory::Held {
  explicit Held(int fd) : fd(fd) {}
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() { ::close(fd); }
  const int fd;
};

Directory::Directory() : error_(EBADF) {}

Directory::Directory(std::string_view path) : error_(0) {
  std::string cpath;
  if (!ToCPath(path, cpath)) {
    error_ = EINVAL;
    return;
  }
  const int fd = ::open(cpath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  held_ = std::make_unique<Held>(fd);
}

Directory::Directory(Directory&& other) noexcept = default;
Directory& Directory::operator=(Directory&& other) noexcept = default;
Directory::~Directory() = default;

SystemError ReadDir(const Directory& dir, const NameVisitor& visit) {
  if (dir.held_ == nullptr) return dir.error_;
  // The listing reads through a descriptor of its own, which fdopendir
  // takes, of the directory that the files are opened in.
  const int fd = ::fcntl(dir.held_->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return errno;
  DIR* const opened = ::fdopendir(fd);
  if (opened == nullptr) {
    const SystemError error = errno;
    ::close(fd);
    return error;
  }
  // Closed however the listing ends, memory running out in `visit` included.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opened, ::closedir);
  ::rewinddir(opened);
  for (;;) {
    errno = 0;
    const dirent* ent = ::readdir(opened);
    if (ent == nullptr) return errno;
    std::string_view name = ent->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = false;
#if defined(_DIRENT_HAVE_D_TYPE) || defined(DT_DIR)  // glibc says the one, macOS and BSD the other
    if (ent->d_type != DT_UNKNOWN) {
      isDir = ent->d_type == DT_DIR;
    } else
#endif
    {
      // Some file systems leave the type out; ask for the entry itself, not
      // what a link points to. An entry gone since it was read is no
      // directory: it is listed, and its opening will fail like any other
      // file that vanished.
      struct stat st;
      isDir = ::fstatat(dir.held_->fd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
              S_ISDIR(st.st_mode);
    }
    visit(name, isDir);
  }
}

InFile::~InFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

SystemError InFile::Open(const Directory& dir, std::string_view name) {
  if (dir.held_ == nullptr) return dir.error_;
  // A name that fits is made a C string on the stack: one file of thousands
  // costs no allocation for it.
  char shortName[256];
  std::string longName;
  const char* cname = shortName;
  if (name.size() < sizeof shortName && name.find('\0') == std::string_view::npos) {
    std::copy(name.begin(), name.end(), shortName);
    shortName[name.size()] = '\0';
  } else if (ToCPath(name, longName)) {
    cname = longName.c_str();
  } else {
    return EINVAL;
  }
  // Non-blocking open, so that a FIFO with no writer reads as an empty file
  // instead of holding the run forever. A regular file's reads never wait
  // whatever the flag says; anything else that would wait is made blocking
  // at its first such read. A directory opens too, and fails its first
  // read: no call is paid for each of thousands of files to tell them apart.
  const int fd = ::openat(dir.held_->fd, cname, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  handle_ = fd;
  return 0;
}

int64_t InFile::Read(std::span<char> buf) {
  const int fd = static_cast<int>(handle_);
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A FIFO or a device with nothing yet: wait for it, as a plain read would.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) continue;
    }
    return errno == EISDIR ? kNotAFile : kReadFailed;
  }
}

void TuneAllocator() {
#if defined(__GLIBC__)
  // A fixed threshold also keeps glibc from raising it each time such a
  // block is freed, which would move later ones into the heap.
  ::mallopt(M_MMAP_THRESHOLD, 64 << 10);
#endif
}

void* MapMemory(size_t bytes, size_t align) {
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  if (align <= page) {
    void* memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
  }
  // Map `align` bytes more than needed and give back the ends around an
  // aligned span. A size so near the top of the address space that this
  // would wrap is none to have.
  if (bytes > SIZE_MAX - align) return nullptr;
  void* mapped =
      ::mmap(nullptr, bytes + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t end = start + bytes + align;
  const uintptr_t aligned = (start + align - 1) / align * align;
  if (aligned > start) ::munmap(mapped, aligned - start);
  if (end > aligned + bytes)
    ::munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  return reinterpret_cast<void*>(aligned);
}

void UnmapMemory(void* memory, size_t bytes) {
  if (memory != nullptr) ::munmap(memory, bytes);
}

void AskHugePages(void* memory, size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (bytes != 0) ::madvise(memory, bytes, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)bytes;
#endif
}

namespace {
uintptr_t PageSize() {
  static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  return page;
}
// The start of the page that holds the byte at `at`, and the end of it.
uintptr_t PageStart(uintptr_t at) { return at / PageSize() * PageSize(); }
uintptr_t PageEnd(uintptr_t at) { return PageStart(at) + PageSize(); }
// Calls madvise with `advice` on the pages from `start` to `end`, if any.
void AdvisePages(uintptr_t start, uintptr_t end, int advice) {
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, advice);
}
}  // namespace

void Prefault(void* memory, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
  // Every page that the span touches, those at its ends too: its writes
  // reach them, they lie in the span's own mapping, and making a page
  // resident changes none of its bytes, another's or the span's. A window's
  // page that it shares with the next window is then resident before either
  // is written. A host older than the call refuses it, and the pages come
  // at their first touch, as they would have.
  if (bytes == 0) return;
  const auto at = reinterpret_cast<uintptr_t>(memory);
  AdvisePages(PageStart(at), PageEnd(at + bytes - 1), MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)bytes;
#endif
}

void Discard(void* memory, size_t bytes) {
  // The whole pages within the span only: the pages at its ends may hold
  // bytes of others, which giving a page back would lose.
  const auto at = reinterpret_cast<uintptr_t>(memory);
  AdvisePages(PageEnd(at - 1), PageStart(at + bytes), MADV_DONTNEED);
}

bool RandomBytes(std::span<std::byte> out) {
#if defined(__linux__)
  // Not from a pool that is still filling after the host's start: a run
  // there takes its key from the layout instead of waiting.
  for (size_t done = 0; done < out.size();) {
    const ssize_t got = ::getrandom(out.data() + done, out.size() - done, GRND_NONBLOCK);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
  ::arc4random_buf(out.data(), out.size());
  return true;
#else
  (void)out;
  return false;
#endif
}

// A terminal here belongs to the shell that started the program; nothing
// closes it when the program ends.
ConsoleFacts ProbeConsole() { return {}; }

std::string ProgramPath() { return {}; }

void WaitForEnter() {
  for (char c = 0; c != '\n';) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) return;
  }
}

bool WriteStdout(std::string_view bytes) { return WriteFd(STDOUT_FILENO, bytes); }
bool WriteStderr(std::string_view bytes) { return WriteFd(STDERR_FILENO, bytes); }

}  // namespace segmerge::host
