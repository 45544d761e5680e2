// Windows host. Names cross the system boundary in UTF-16 and are UTF-8
// everywhere else, so that file names, the argument and the table are bytes
// like on every other host. Only Win32 calls are used, nothing particular to
// one compiler's runtime.
#include "host_windows.h"  // first: it brings windows.h, which shellapi.h needs

#include <bcrypt.h>
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <memory>

#include "host.h"

namespace segmerge::host {

using windows::IsSeparator;
using windows::Narrow;
using windows::Widen;

const std::string_view PthSep = "\\";

namespace {

bool WriteWideToConsole(HANDLE h, std::wstring_view left) {
  while (!left.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(left.size(), 1u << 30));
    if (!WriteConsoleW(h, left.data(), chunk, &written, nullptr) || written == 0) return false;
    left.remove_prefix(written);
  }
  return true;
}

// A console draws bytes in its own code page, not UTF-8, so a label such as
// "patient-\u00e9" would show as garbage: a console is written in UTF-16.
bool WriteToConsole(HANDLE h, std::string_view bytes) {
  // A short ASCII text, such as the notice that memory has run out, is
  // widened on the stack: telling that must not need memory.
  constexpr size_t kShort = 128;
  if (bytes.size() <= kShort && std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
      })) {
    wchar_t text[kShort];
    std::copy(bytes.begin(), bytes.end(), text);
    return WriteWideToConsole(h, {text, bytes.size()});
  }
  return WriteWideToConsole(h, windows::ConsoleText(bytes));
}

// One of the standard streams, and whether it is a console, decided once.
struct StdStream {
  explicit StdStream(DWORD which) : handle(GetStdHandle(which)) {
    DWORD mode = 0;
    console = handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
  }
  HANDLE handle;
  bool console;
};

bool WriteStream(const StdStream& stream, std::string_view bytes) {
  const HANDLE h = stream.handle;
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
  if (stream.console) return WriteToConsole(h, bytes);
  // A file or a pipe is written directly, not through the C runtime, so no
  // text mode can turn LF into CR LF: the table's bytes go out as they are.
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

// The errno value that says what `code`, a Win32 error, says.
SystemError ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

}  // namespace

std::vector<std::string> CommandLineArgs(int, char**) {
  // The narrow argv is in the ANSI code page and loses what it cannot spell;
  // the wide command line has the argument exactly as typed.
  std::vector<std::string> args;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return args;
  for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));
  LocalFree(argv);
  return args;
}

// The directory's full path in the long form, with a separator at its end,
// resolved once: the listing's pattern and each file's name are joined to
// it.
struct Directory::Held {
  std::wstring path;
};

Directory::Directory() : error_(EBADF) {}

Directory::Directory(std::string_view path) : error_(0) {
  std::wstring wide;
  if (!Widen(path, wide)) {
    error_ = EINVAL;
    return;
  }
  std::wstring folder = windows::FolderPath(wide);
  if (folder.empty()) {
    error_ = EINVAL;
    return;
  }
  // What stands there, as the listing would find it. The path ends in a
  // separator, past which a file has nothing: a file in the folder's place
  // is named as POSIX names it.
  if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
    error_ = ErrnoOf(GetLastError());
    const DWORD attrs = GetFileAttributesW(folder.substr(0, folder.size() - 1).c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      error_ = ENOTDIR;
    }
    return;
  }
  held_ = std::make_unique<Held>(Held{std::move(folder)});
}

Directory::Directory(Directory&&) noexcept = default;
Directory& Directory::operator=(Directory&&) noexcept = default;
Directory::~Directory() = default;

SystemError ReadDir(const Directory& dir, const NameVisitor& visit) {
  if (dir.held_ == nullptr) return dir.error_;
  const std::wstring pattern = dir.held_->path + L'*';
  WIN32_FIND_DATAW found;
  const HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                    nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    // A directory with no entries at all (a drive's root can be one).
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : ErrnoOf(error);
  }
  // Closed however the listing ends, memory running out in `visit` included.
  const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> search(h, FindClose);
  do {
    const std::string name = Narrow(found.cFileName);
    if (name == "." || name == "..") continue;
    // A symbolic link or junction to a directory carries the directory
    // attribute too; it is told apart by its reparse point, and is not a
    // directory here.
    const DWORD attrs = found.dwFileAttributes;
    const bool isDir =
        (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    visit(name, isDir);
  } while (FindNextFileW(h, &found));
  const DWORD error = GetLastError();
  return error == ERROR_NO_MORE_FILES ? 0 : ErrnoOf(error);
}

InFile::~InFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

SystemError InFile::Open(const Directory& dir, std::string_view name) {
  if (dir.held_ == nullptr) return dir.error_;
  std::wstring wide;
  if (!Widen(name, wide)) return EINVAL;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory, or a link to one, does
  // not open: it cannot be read as a file.
  const HANDLE h = CreateFileW((dir.held_->path + wide).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ErrnoOf(GetLastError());
  handle_ = reinterpret_cast<intptr_t>(h);
  return 0;
}

int64_t InFile::Read(std::span<char> buf) {
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(buf.size(), 1u << 30));
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buf.data(), want, &got, nullptr)) {
    // A pipe whose writer has gone is at its end, not in error.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : kReadFailed;
  }
  return got;
}

void TuneAllocator() {}

void* MapMemory(size_t bytes, size_t) {
  // Large pages need a privilege that a researcher's account seldom has, so
  // no boundary serves: committed memory of ordinary pages, zeroed by the
  // system.
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapMemory(void* memory, size_t) {
  if (memory != nullptr) VirtualFree(memory, 0, MEM_RELEASE);
}

void AskHugePages(void*, size_t) {}

// Windows has no call that makes fresh pages resident ahead of their first
// touch.
void Prefault(void*, size_t) {}

// Windows commits a page at its first touch, and keeps no larger page that
// holds untouched ones.
void Discard(void*, size_t) {}

bool RandomBytes(std::span<std::byte> out) {
  // In pieces that a ULONG counts; the system's preferred generator needs no
  // handle of its own.
  for (size_t done = 0; done < out.size();) {
    const auto n = static_cast<ULONG>(std::min<size_t>(out.size() - done, 1u << 30));
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + done), n,
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0) {
      return false;
    }
    done += n;
  }
  return true;
}

ConsoleFacts ProbeConsole() {
  ConsoleFacts facts;
  // The list is asked for two ids: a count of one means that no shell, nor
  // anything else, shares the console. A larger count does not fit and comes
  // back as the size needed.
  DWORD ids[2];
  facts.aloneOnConsole = GetConsoleProcessList(ids, 2) == 1;
  facts.inputIsConsole = StdStream(STD_INPUT_HANDLE).console;
  facts.outputIsConsole = StdStream(STD_OUTPUT_HANDLE).console;
  return facts;
}

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return Narrow(path.c_str());
    }
    path.resize(path.size() * 2);  // cut short: try again with room to spare
  }
}

void WaitForEnter() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  // A console in its usual line mode hands the line over when Enter is
  // pressed, ending in CR LF.
  wchar_t line[256];
  DWORD got = 0;
  while (ReadConsoleW(in, line, static_cast<DWORD>(std::size(line)), &got, nullptr) && got > 0) {
    if (std::wmemchr(line, L'\n', got) != nullptr || std::wmemchr(line, L'\r', got) != nullptr) {
      return;
    }
  }
}

bool WriteStdout(std::string_view bytes) {
  static const StdStream out(STD_OUTPUT_HANDLE);
  return WriteStream(out, bytes);
}
bool WriteStderr(std::string_view bytes) {
  static const StdStream err(STD_ERROR_HANDLE);
  return WriteStream(err, bytes);
}

}  // namespace segmerge::host
