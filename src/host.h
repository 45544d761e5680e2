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

// The number by which the system says why a call failed, as errno's values
// on every host (Windows' own codes are mapped to them); 0 for none.
using SystemError = int;

// A directory held open from its listing to its last file, so that both are
// of the one directory that was named, and each file is opened by its name in
// it, exactly as the listing gave it: by the directory's descriptor on POSIX
// hosts (openat), so that its path is walked once, not again for every file;
// by its full path in the long form on Windows, resolved once, which the
// system reads as it stands and joins to a name without reading the name as
// a path. Win32's own rules would trim a trailing space or dot from the
// folder's last part, or take "aux" or "con.d" for a device, and so list or
// read another folder than the one named.
class Directory {
 public:
  // Holds nothing: error() is EBADF.
  Directory();
  // Opens `path`, relative to the working directory unless it is absolute.
  explicit Directory(std::string_view path);
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  ~Directory();

  // 0 when the directory is held; else the system's error (ENOTDIR for a
  // file in its place, EINVAL for a path that no name can be).
  SystemError error() const { return error_; }

 private:
  friend class InFile;
  friend SystemError ReadDir(const Directory& dir,
                             const std::function<void(std::string_view, bool)>& visit);
  struct Held;  // each host's own
  std::unique_ptr<Held> held_;
  SystemError error_;
};

// Calls visit(name, isDir) for every name in `dir` but "." and "..", in the
// directory's own order, exactly as the directory gives it; `isDir` tells
// whether what it names is itself a directory, never following a link.
// Returns 0, or the system's error when the directory is not held or cannot
// be read to its end; names may have been visited by then.
using NameVisitor = std::function<void(std::string_view name, bool isDir)>;
SystemError ReadDir(const Directory& dir, const NameVisitor& visit);

// A file opened for reading; closed when the object goes away.
class InFile {
 public:
  InFile() = default;
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;
  ~InFile();

  // Opens the entry `name` of `dir` for reading. Returns 0, or the system's
  // error for anything that cannot be read as a file's bytes (a missing
  // file, a directory, a link to one, a directory not held), except where
  // opening cannot tell a directory from a file without one more system call
  // for every file: then the first Read returns kNotAFile.
  SystemError Open(const Directory& dir, std::string_view name);

  // Reads up to buf.size() bytes. Returns the count read, 0 at the end of the
  // file, kReadFailed, or kNotAFile when what was opened is a directory.
  static constexpr int64_t kReadFailed = -1;
  static constexpr int64_t kNotAFile = -2;
  int64_t Read(std::span<char> buf);

 private:
  intptr_t handle_ = -1;
};

// Zeroed memory of `bytes`, mapped apart from the heap and given back whole
// by UnmapMemory with the same size; starting on a boundary of `align` bytes
// (a power of two) where the host would lay huge pages on it, else wherever
// the host maps. Returns nullptr when there is no memory.
void* MapMemory(size_t bytes, size_t align);
void UnmapMemory(void* memory, size_t bytes);
// Asks for the `bytes` at `memory`, which start on a huge page's boundary,
// to be laid in huge pages where the host has them (Linux's transparent huge
// pages). Only a hint: small pages work too.
void AskHugePages(void* memory, size_t bytes);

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
