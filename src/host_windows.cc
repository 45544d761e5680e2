// Windows host. Names cross the system boundary in UTF-16 and are UTF-8
// everywhere else, so that file names, the argument and the table are bytes
// like on every other host. Only Win32 calls are used, nothing particular to
// one compiler's runtime.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "host.h"

namespace segmerge::host {

namespace {

// Converts UTF-8 to UTF-16. Returns false for bytes that are not UTF-8 or
// hold a NUL, which can name nothing on this host.
bool Widen(std::string_view utf8, std::wstring& out) {
  out.clear();
  if (utf8.empty()) return true;
  if (utf8.find('\0') != std::string_view::npos || utf8.size() > INT_MAX) return false;
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                             static_cast<int>(utf8.size()), out.data(), n) == n;
}

std::string Narrow(const wchar_t* wide) {
  const size_t len = std::wcslen(wide);
  if (len == 0 || len > INT_MAX) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(len), out.data(), n, nullptr, nullptr);
  }
  return out;
}

bool WriteHandle(DWORD which, std::string_view bytes) {
  // The handle is written directly, not through the C runtime, so no text
  // mode can turn LF into CR LF: the table's bytes go out as they are.
  const HANDLE h = GetStdHandle(which);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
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

bool ReadDir(std::string_view dirPth, const EntryVisitor& visit) {
  std::wstring pattern;
  if (!Widen(dirPth, pattern)) return false;
  pattern += L"\\*";
  WIN32_FIND_DATAW found;
  const HANDLE h =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    // A directory with no entries at all (a drive's root can be one).
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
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
  const bool ok = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(h);
  return ok;
}

InFile::~InFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

OpenStatus InFile::Open(std::string_view path) {
  std::wstring wide;
  if (!Widen(path, wide)) return OpenStatus::kCannotOpen;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory, or a link to one, does
  // not open: it cannot be read as a file.
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return OpenStatus::kCannotOpen;
  handle_ = reinterpret_cast<intptr_t>(h);
  return OpenStatus::kOk;
}

int64_t InFile::Read(std::span<char> buf) {
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(buf.size(), 1u << 30));
  if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buf.data(), want, &got, nullptr)) {
    // A pipe whose writer has gone is at its end, not in error.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return got;
}

bool WriteStdout(std::string_view bytes) { return WriteHandle(STD_OUTPUT_HANDLE, bytes); }
bool WriteStderr(std::string_view bytes) { return WriteHandle(STD_ERROR_HANDLE, bytes); }

}  // namespace segmerge::host
