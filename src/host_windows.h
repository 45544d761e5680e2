// The parts of the Windows host that turn segmerge's own texts into what the
// system is handed: paths past the old length limit, and table lines for a
// console. Declared here so that the Windows test suite can check them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace segmerge::host::windows {

// A path of this many UTF-16 units or more is refused by the system's
// ordinary path handling: 260 for a file (MAX_PATH, its NUL included), 248
// for a directory, which must leave room for an 8.3 name inside it. The lower
// figure serves both.
inline constexpr size_t kLegacyMaxPath = 248;

// Returns the form of `path` to hand to the system. When its full path, as
// GetFullPathNameW resolves it against the working directory, stays under
// kLegacyMaxPath, `path` comes back unchanged. A longer one comes back as
// that full path (separators made backslashes, "." and ".." resolved) in
// verbatim form, "\\?\C:\..." or "\\?\UNC\server\share\...", which has no
// length limit. A path already in verbatim or device form ("\\?\", "\\.\")
// is unchanged. Empty when the full path cannot be formed.
std::wstring SystemPath(std::wstring_view path);

// UTF-8 bytes as UTF-16 for a console. Bytes that are not UTF-8 become U+FFFD,
// one for each maximal ill-formed run (a cut-off sequence, a stray
// continuation byte), as Unicode recommends; NUL and control bytes pass.
std::wstring ConsoleText(std::string_view utf8);

}  // namespace segmerge::host::windows
