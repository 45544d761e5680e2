// The Windows host's conversions between segmerge's UTF-8 texts and the
// system's UTF-16.
#include <algorithm>
#include <cwctype>
#include <vector>

#include "host_windows.h"

namespace segmerge::host::windows {

namespace {

// What Decode gives for bytes that spell no code point.
constexpr char32_t kIllFormed = 0xFFFFFFFF;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// DecodeUtf8, but kIllFormed for what is not well formed, and with
// `surrogates`, the three bytes of a surrogate code point (ED A0..BF ..)
// taken as one, as WTF-8 spells an unpaired one.
size_t Decode(std::string_view bytes, char32_t& cp, bool surrogates) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  cp = kIllFormed;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  // How many continuation bytes follow the lead, and the range of the first
  // of them: narrower after E0 and F0 (no overlong forms), ED (no
  // surrogates, unless asked for) and F4 (nothing past U+10FFFF). The rest
  // are 80..BF.
  size_t more = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED && !surrogates) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    value = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 1;  // a continuation byte, or one that UTF-8 never uses
  }
  for (size_t i = 1; i <= more; ++i) {
    if (i == bytes.size() || byte(i) < lo || byte(i) > hi) return i;
    value = value << 6 | (byte(i) & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  cp = value;
  return more + 1;
}

void AppendUtf16(char32_t cp, std::wstring& out) {
  if (cp < 0x10000) {
    out.push_back(static_cast<wchar_t>(cp));
  } else {  // past the Basic Multilingual Plane: a surrogate pair
    out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  }
}

}  // namespace

bool Widen(std::string_view wtf8, std::wstring& out) {
  out.clear();
  out.reserve(wtf8.size());
  bool afterHigh = false;  // the last unit was a high surrogate spelt alone
  while (!wtf8.empty()) {
    char32_t cp;
    wtf8.remove_prefix(Decode(wtf8, cp, true));
    // A pair spelt as its two halves is not WTF-8: Narrow spells a pair as
    // the one code point it stands for, so its halves name no listed file.
    if (cp == kIllFormed || cp == 0 || (afterHigh && IsLowSurrogate(cp))) return false;
    afterHigh = IsHighSurrogate(cp);
    AppendUtf16(cp, out);
  }
  return true;
}

std::string Narrow(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = static_cast<char16_t>(wide[i]);
    if (IsHighSurrogate(cp) && i + 1 < wide.size() && IsLowSurrogate(wide[i + 1])) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(wide[++i]) - 0xDC00);
    }
    // A surrogate without its partner, which a file name may hold, is spelt
    // like any other code point below U+10000.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | cp >> 6));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | cp >> 12));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | cp >> 18));
      out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

namespace {

bool IsLongOrDeviceForm(std::wstring_view path) {
  return path.starts_with(LR"(\\?\)") || path.starts_with(LR"(\\.\)");
}

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The text up to the next separator, taken off the front of `rest`.
std::wstring_view TakePart(std::wstring_view& rest) {
  size_t end = 0;
  while (end < rest.size() && !IsSeparator(rest[end])) ++end;
  const std::wstring_view part = rest.substr(0, end);
  rest.remove_prefix(std::min(end + 1, rest.size()));
  return part;
}

// A full path as its root in the long form ("\\?\C:\", "\\?\UNC\server\share\")
// and the rest after it; false for a path that is not full.
bool SplitFull(std::wstring_view path, std::wstring& root, std::wstring_view& rest) {
  if (path.starts_with(LR"(\\?\UNC\)")) {
    rest = path.substr(8);
    const std::wstring_view server = TakePart(rest), share = TakePart(rest);
    root.assign(LR"(\\?\UNC\)").append(server).append(L"\\").append(share).append(L"\\");
    return true;
  }
  if (path.starts_with(LR"(\\?\)")) path.remove_prefix(4);
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2])) {
    root.assign(LR"(\\?\)").append(path.substr(0, 2)).append(L"\\");
    rest = path.substr(3);
    return true;
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    rest = path.substr(2);
    const std::wstring_view server = TakePart(rest), share = TakePart(rest);
    root.assign(LR"(\\?\UNC\)").append(server).append(L"\\").append(share).append(L"\\");
    return true;
  }
  return false;
}

// Appends the parts of `rest` to `parts`, "." dropped and ".." taking the
// last part back, as Win32 resolves them; every other part as it stands.
void AddParts(std::wstring_view rest, std::vector<std::wstring_view>& parts) {
  while (!rest.empty()) {
    const std::wstring_view part = TakePart(rest);
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
}

// `path` as GetFullPathNameW resolves it; empty when it cannot.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return {};
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);  // too small: n is the size needed, its NUL included
  }
}

}  // namespace

std::wstring FolderPath(std::wstring_view path, std::wstring_view cwd) {
  if (IsLongOrDeviceForm(path)) {
    std::wstring asked(path);
    if (asked.empty() || !IsSeparator(asked.back())) asked += L'\\';
    return asked;
  }
  std::wstring root;
  std::wstring_view rest;
  std::vector<std::wstring_view> parts;
  if (!SplitFull(path, root, rest)) {
    std::wstring_view cwdRest;
    if (!SplitFull(cwd, root, cwdRest)) return {};
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') {
      // "D:run1": relative to the working directory only on its own drive.
      const bool sameDrive =
          root.size() == 7 && root[5] == L':' && std::towupper(root[4]) == std::towupper(path[0]);
      if (!sameDrive) return {};
      path.remove_prefix(2);
    }
    if (!path.empty() && IsSeparator(path[0])) {
      rest = path;  // "\run1": from the working directory's root
    } else {
      AddParts(cwdRest, parts);
      rest = path;
    }
  }
  AddParts(rest, parts);
  std::wstring folder = std::move(root);
  for (const std::wstring_view part : parts) folder.append(part).append(L"\\");
  return folder;
}

std::wstring FolderPath(std::wstring_view path) {
  std::wstring cwd;
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':' &&
      (path.size() == 2 || !IsSeparator(path[2]))) {
    // That drive's own working directory, which Win32 keeps for each drive.
    cwd = FullPath(std::wstring(path.substr(0, 2)));
  } else {
    const DWORD n = GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return {};
    cwd.resize(n);
    cwd.resize(GetCurrentDirectoryW(n, cwd.data()));
  }
  return cwd.empty() ? cwd : FolderPath(path, cwd);
}

size_t DecodeUtf8(std::string_view bytes, char32_t& cp) {
  const size_t used = Decode(bytes, cp, false);
  if (cp == kIllFormed) cp = U'\uFFFD';
  return used;
}

std::wstring ConsoleText(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t cp;
    utf8.remove_prefix(DecodeUtf8(utf8, cp));
    AppendUtf16(cp, out);
  }
  return out;
}

}  // namespace segmerge::host::windows
