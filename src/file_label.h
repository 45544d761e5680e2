// The suffix that marks a SEG file, and the label of a SEG file, the sample
// part of its entries: its listed path less the suffix, the directory and
// every path separator; and the same labels for all the files of one
// directory, made from their names alone where that gives the same.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace segmerge {

// The file-name ending that marks a SEG file, and that its label goes without.
inline constexpr std::string_view kSegSuffix = "_1000_SEGs.txt";

// Returns `text` with every non-overlapping occurrence of `what`, scanned left
// to right, removed in a single pass. An empty `what` leaves `text` unchanged.
std::string RemoveAll(std::string_view text, std::string_view what);

// The path of the file `name` of the directory `dirPth`, as segmerge names
// it: dirPth as given, the host's separator and the name.
std::string ListedPath(std::string_view dirPth, std::string_view name);

// The file label of a listed path: the path less every "_1000_SEGs.txt"
// (this letter case only), then less every occurrence of segDir, then less
// every path separator of the host.
std::string FilePrefix(std::string_view listFile, std::string_view segDir);

// The labels of the files of one directory, FilePrefix(ListedPath(segDir,
// name), segDir) for each, made from the file's name alone where that gives
// the same (why it does is in docs/design.md): a directory of a hundred
// thousand files then costs a few calls per file for its labels, not six.
class DirLabels {
 public:
  explicit DirLabels(std::string_view segDir);
  // The label of the file `name` of segDir into `out`, reusing its memory.
  void Into(std::string_view name, std::string& out) const;

 private:
  std::string segDir_;
  bool fromNames_;  // whether segDir allows labels from names alone
};

}  // namespace segmerge
