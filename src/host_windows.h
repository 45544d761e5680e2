// The Windows host's text conversions: segmerge's texts are UTF-8 bytes, and
// the system takes UTF-16, for names, for paths past the old length limit and
// for a console. Declared here for host_windows.cc and for the Windows tests.
#pragma once

// The Win32 API, without its min and max macros, which break std::min.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace segmerge::host::windows {

// Names cross the boundary as WTF-8: UTF-8, with a surrogate that has no
// partner, which Windows allows in a name, spelt as the three bytes of its
// code point. Every UTF-16 name then has one spelling as bytes, and goes back
// to the same UTF-16.
//
// WTF-8 as UTF-16. Returns false for bytes that are not WTF-8 (a surrogate
// pair spelt as its two halves included) or that hold a NUL, which can name
// nothing on this host.
bool Widen(std::string_view wtf8, std::wstring& out);

// UTF-16 from the system (a name, an argument) as WTF-8.
std::string Narrow(std::wstring_view wide);

// Whether `c` separates the parts of a path: a backslash, or a slash.
bool IsSeparator(wchar_t c);

// The folder that `path` names, as its full path in the long form with a
// separator at its end ("\\?\C:\run1 \", "\\?\UNC\server\share\run1\"),
// which the system reads as it stands: a name joined to it is that name. A
// relative `path` is resolved against `cwd`, a full path as
// GetCurrentDirectoryW gives it. Separators ("\" and "/") and the parts "."
// and ".." are resolved as Win32 resolves them, and nothing else: no part is
// trimmed of trailing spaces or dots, and none is taken for a device ("aux",
// "con.d"). A path already in the long or the device form ("\\?\",
// "\\.\") is taken as it stands. Empty for a path on another drive that is
// not full ("D:run1"): FolderPath(path) resolves those.
std::wstring FolderPath(std::wstring_view path, std::wstring_view cwd);
// The same against the working directory, or, for "D:run1", against drive
// D:'s own; empty when it cannot be had.
std::wstring FolderPath(std::wstring_view path);

// Decodes the UTF-8 sequence at the front of `bytes`, which is not empty, and
// returns how many bytes it takes. A well-formed sequence gives its code
// point in `cp`. Anything else gives U+FFFD and takes the maximal ill-formed
// part, as Unicode recommends: a byte that never starts a sequence alone (a
// stray continuation byte, C0, C1, F5..FF), or a lead byte with the
// continuation bytes that still fit it before one that does not (an overlong
// form, a surrogate, a code point past U+10FFFF) or before the end.
size_t DecodeUtf8(std::string_view bytes, char32_t& cp);

// UTF-8 bytes as UTF-16 for a console: each ill-formed part becomes one
// U+FFFD; NUL and control bytes pass.
std::wstring ConsoleText(std::string_view utf8);

}  // namespace segmerge::host::windows
