// Everything segmerge takes from the operating system, behind one header,
// with one implementation file per host chosen at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace segmerge {

// Takes one whole output line and writes it in one write; returns false if it
// could not be written. host::WriteStdout is one.
using LineSink = std::function<bool(std::string_view line)>;

}  // namespace segmerge

namespace segmerge::host {

// The host's path separator: a backslash on Windows, a slash elsewhere.
extern const std::string_view PthSep;

// The command-line arguments after the program name, as bytes (UTF-8 on Windows).
std::vector<std::string> CommandLineArgs(int argc, char** argv);

// Calls visit(name, isDir) for every name in dirPth but "." and "..", in the
// directory's own order, exactly as the directory gives it; `isDir` tells
// whether what it names is itself a directory, never following a link.
// Returns false when the directory cannot be opened or read to its end;
// names may have been visited by then.
using NameVisitor = std::function<void(std::string_view name, bool isDir)>;
bool ReadDir(std::string_view dirPth, const NameVisitor& visit);

enum class OpenStatus { kOk, kCannotOpen };

// A directory held open while its files are read, so that each is opened by
// its name in it, exactly as the listing gave it: by the directory's
// descriptor on POSIX hosts (openat), so that its path is walked once, not
// again for every file; by its full path in the long form on Windows, which
// the system joins to a name without reading the name as a path (a device
// name such as "nul.x", a trailing dot). Nothing is held when the directory
// cannot be.
class Directory {
 public:
  Directory();
  explicit Directory(std::string_view path);
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  ~Directory();

 private:
  friend class InFile;
  struct Held;  // each host's own
  std::unique_ptr<Held> held_;
};

// A file opened for reading; closed when the object goes away.
class InFile {
 public:
  InFile() = default;
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;
  ~InFile();

  // Opens the entry `name` of `dir`, whose listed path is `path`, for
  // reading. Where the directory is not held, a POSIX host opens `path`;
  // Windows, which would read a name in a path by its old rules, opens
  // nothing. Anything that cannot be read as a file's bytes (a missing
  // file, a directory, a link to one) is kCannotOpen, except where opening
  // cannot tell a directory from a file without one more system call for
  // every file: then the first Read returns kNotAFile.
  OpenStatus Open(const Directory& dir, std::string_view name, std::string_view path);

  // Reads up to buf.size() bytes. Returns the count read, 0 at the end of the
  // file, kReadFailed, or kNotAFile when what was opened is a directory.
  static constexpr int64_t kReadFailed = -1;
  static constexpr int64_t kNotAFile = -2;
  int64_t Read(std::span<char> buf);

 private:
  intptr_t handle_ = -1;
};

// The size of a huge page, in which AllocLarge gives memory where the host
// has them (Linux's transparent huge pages on x86-64 and aarch64); the log
// sizes its chunks by it.
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// Zeroed memory for the tally's large arrays, tens of megabytes written in
// no particular order, in huge pages where the host gives them: far fewer
// page faults and TLB misses than with the smallest pages. Returns nullptr
// when there is no memory; FreeLarge takes the same size back.
void* AllocLarge(size_t bytes);
void FreeLarge(void* memory, size_t bytes);

// Makes the pages of `bytes` at `memory` resident at once, for an array that
// is about to be written whole: one call for all of its pages, where a first
// touch of each costs a page fault. Every page that the span touches, those
// at its ends too, which the array's writes reach. Only a hint, and nothing
// where the host has no such call.
void Prefault(void* memory, size_t bytes);
// Gives back the pages within `bytes` at `memory`, whose contents are no
// longer needed: a huge page of which only a part is used is resident whole
// until then. Touched again, they read as zeros. Only a hint.
void Discard(void* memory, size_t bytes);
// How far ahead of an array's writes its pages are made resident, a window
// at a time, where it is written from front to back: its last window is
// resident, written or not.
inline constexpr size_t kPrefaultAhead = size_t{64} << 10;
// Room for `count` items in `items`, made resident at once, for items about
// to be written whole.
template <typename T>
void ReserveWhole(std::vector<T>& items, size_t count) {
  items.reserve(count);
  Prefault(items.data(), count * sizeof(T));
}

// Sets the C library's allocator up for a run whose arrays grow to
// megabytes by doubling and are given back: each block past a fixed size is
// mapped on its own and returned whole when freed. For the command line
// alone: a library inside another program leaves the allocator as it is.
void TuneAllocator();

// Fills `out` from the host's source of random bytes (getrandom on Linux,
// arc4random elsewhere on POSIX, BCryptGenRandom on Windows), without
// waiting for one that is not ready yet. Returns false when the host has
// none, or it gave nothing.
bool RandomBytes(std::span<std::byte> out);

// How the program's standard streams stand, as far as telling a double-click
// in Explorer apart from a command typed in a shell: Windows then gives the
// program a console window of its own, which closes the moment it ends. On
// hosts without such consoles every fact is false.
struct ConsoleFacts {
  bool aloneOnConsole = false;   // no other process, such as a shell, shares its console
  bool inputIsConsole = false;   // standard input is that console, not a file or pipe
  bool outputIsConsole = false;  // standard output is that console, not a file or pipe
};
ConsoleFacts ProbeConsole();

// The running program's own full path, as UTF-8; empty when the host cannot tell.
std::string ProgramPath();

// Returns once a line, or the end, has been read from standard input.
void WaitForEnter();

// Writes all of `bytes` to standard output (or error) in one write call where
// the host allows it. Returns false if any byte could not be written.
bool WriteStdout(std::string_view bytes);
bool WriteStderr(std::string_view bytes);

}  // namespace segmerge::host
