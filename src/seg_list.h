// Finding the SEG files of a directory, in the order they are read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "grow_array.h"
#include "host.h"

namespace segmerge {

// Upper-cases UTF-8 text for the suffix test: a to z become A to Z, U+0131
// (dotless i) becomes I and U+017F (long s) becomes S. These are the only
// characters whose simple upper-case form is an ASCII letter; every other
// byte is kept, which is exact whenever the suffix compared against is ASCII.
std::string UpperForSuffix(std::string_view text);

// Whether UpperForSuffix(name) ends with `upper`, an ASCII text already upper
// cased, read from the back of `name` without making its upper case: one
// byte, or the two bytes of U+0131 or U+017F, per character of `upper`.
// Neither pair's second byte ever starts a pair, so reading from the back
// pairs the bytes as reading from the front does.
bool EndsWithUpper(std::string_view name, std::string_view upper);
// How many bytes at the end of `name` spell `upper` as EndsWithUpper reads
// them; SIZE_MAX when they do not.
size_t SuffixBytes(std::string_view name, std::string_view upper);

// Moved, never copied: the names are views into memory of its own.
struct ListResult {
  ListResult() = default;
  ListResult(ListResult&&) = default;
  ListResult& operator=(ListResult&&) = default;
  ListResult(const ListResult&) = delete;
  ListResult& operator=(const ListResult&) = delete;

  // 0 when the directory was listed, else the system's error, and no names.
  host::SystemError error = 0;
  std::vector<std::string_view> names;
  // Every entry that is not a directory, listed or not; and of those that
  // are not listed, the first few in byte order.
  uint64_t files = 0;
  static constexpr size_t kOthersKept = 3;
  std::vector<std::string> others;

 private:
  friend ListResult ListDir(const host::Directory& dir, std::string_view suffix);
  GrowArray<char> names_;  // every name, one after another
};

// The name of every entry of `dir` that is not itself a directory (links are
// not followed) and that ends in `suffix`, letter case disregarded; sorted as
// unsigned bytes. The names alone are kept: the directory is held, and its
// files are opened by them (file_label.h's ListedPath makes a file's path).
// On failure no partial list is returned, only the system's error.
ListResult ListDir(const host::Directory& dir, std::string_view suffix);

}  // namespace segmerge
