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

// A path of this many UTF-16 units or more is refused by the system's
// ordinary path handling: 260 for a file (MAX_PATH, its NUL included), 248
// for a directory, which must leave room for an 8.3 name inside it. The lower
// figure serves both.
inline constexpr size_t kLegacyMaxPath = 248;

// Returns the form of `path` to hand to the system. When its full path, as
// GetFullPathNameW resolves it against the working directory, stays under
// kLegacyMaxPath, `path` comes back unchanged. A longer one comes back as
// LongFormPath(path), which has no length limit. Empty when the full path
// cannot be formed.
std::wstring SystemPath(std::wstring_view path);

// The full path of `path`, resolved by Win32's rules (separators made
// backslashes, "." and ".." resolved), in the long form: "\\?\C:\..." or
// "\\?\UNC\server\share\...". The system reads a name joined to it as
// that name, by no rule of Win32's. A path already in the long or the device
// form ("\\?\", "\\.\") is unchanged. Empty when it cannot be formed.
std::wstring LongFormPath(std::wstring_view path);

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
