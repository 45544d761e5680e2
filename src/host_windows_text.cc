// The Windows host's conversions between segmerge's UTF-8 texts and the
// system's UTF-16.
#include <climits>

#include "host_windows.h"

namespace segmerge::host::windows {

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

std::string Narrow(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) return {};
  const int len = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), len, out.data(), n, nullptr, nullptr);
  return out;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring SystemPath(std::wstring_view path) {
  if (path.starts_with(LR"(\\?\)") || path.starts_with(LR"(\\.\)")) return std::wstring(path);
  const std::wstring asked(path);
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFullPathNameW(asked.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return {};
    if (n < full.size()) {
      full.resize(n);
      break;
    }
    full.resize(n);  // too small: n is the size needed, its NUL included
  }
  if (full.size() < kLegacyMaxPath) return asked;
  if (full.starts_with(LR"(\\?\)") || full.starts_with(LR"(\\.\)")) return full;
  if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) {
    return LR"(\\?\UNC\)" + full.substr(2);  // \\server\share\...
  }
  return LR"(\\?\)" + full;
}

size_t DecodeUtf8(std::string_view bytes, char32_t& cp) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  cp = U'\uFFFD';
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  // How many continuation bytes follow the lead, and the range of the first
  // of them: narrower after E0 and F0 (no overlong forms), ED (no
  // surrogates) and F4 (nothing past U+10FFFF). The rest are 80..BF.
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
    if (lead == 0xED) hi = 0x9F;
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

std::wstring ConsoleText(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t cp;
    utf8.remove_prefix(DecodeUtf8(utf8, cp));
    if (cp < 0x10000) {
      out.push_back(static_cast<wchar_t>(cp));
    } else {  // past the Basic Multilingual Plane: a surrogate pair
      out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

}  // namespace segmerge::host::windows
