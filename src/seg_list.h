// Finding the SEG files of a directory, in the order they are read.
#pragma once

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

// Moved, never copied: the paths are views into memory of its own.
struct ListResult {
  ListResult() = default;
  ListResult(ListResult&&) = default;
  ListResult& operator=(ListResult&&) = default;
  ListResult(const ListResult&) = delete;
  ListResult& operator=(const ListResult&) = delete;

  // 0 when the directory was listed, else the system's error, and no files.
  host::SystemError error = 0;
  std::vector<std::string_view> files;
  size_t nameAt = 0;  // where each file's name begins in its path

 private:
  friend ListResult ListDir(std::string_view dirPth, std::string_view suffix);
  GrowArray<char> paths_;  // every path, one after another
};

// The one place where a path is made of a directory, the separator and a
// name: returns dirPth + PthSep + name for every entry of dirPth that is not itself
// a directory (links are not followed) and whose name ends in `suffix`, letter
// case disregarded; sorted by name as unsigned bytes. dirPth is used verbatim.
// On failure no partial list is returned, only the system's error.
ListResult ListDir(std::string_view dirPth, std::string_view suffix);

}  // namespace segmerge
