// The rules of one line of a SEG file, and the fast finding of the lines of
// one buffer load and their first two fields: the inner loop of reading a SEG
// file, run once per load, beside the plain rules it must agree with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "padded_text.h"

namespace segmerge {

// One line as the tally takes it, its gene name and its cluster, padded
// views into the bytes read; and the name's head, by which the names' index
// knows it.
struct SegLine {
  SegLine() = default;
  SegLine(PaddedText name, PaddedText cluster)
      : segName(name), cluster(cluster), nameHead(HeadAt(name)) {}

  PaddedText segName;
  PaddedText cluster;  // empty when the line holds no tab
  TextHead nameHead;   // HeadAt(segName)
};

// The same two fields of a line that is not in a load: views into it.
struct SegFields {
  std::string_view segName;
  std::string_view cluster;  // empty when the line holds no tab
  bool tabless = false;
};

// What takes the lines of SEG files as they are read: the gene tally. The
// reader knows it by this alone.
class LineTaker {
 public:
  // Lines taken after this come from the file labelled `filePrefix`.
  virtual void StartFile(std::string_view filePrefix) = 0;
  // Takes the lines of one load, in order. Returns false at the first line
  // that it has no room for, with the lines before it taken.
  [[nodiscard]] virtual bool AddLines(std::span<const SegLine> lines) = 0;
  // Takes one line that is not in a load; false, taking nothing, when it has
  // no room for it.
  [[nodiscard]] virtual bool Add(std::string_view segName, std::string_view cluster) = 0;

 protected:
  ~LineTaker() = default;
};

// Returns `line` without the CR and LF bytes at either end; nothing else is
// trimmed.
std::string_view seqTrim(std::string_view line);

// Splits a trimmed, non-empty line at its tabs: the gene name is the first
// field and the cluster the second; later fields are ignored. A line without
// a tab is all gene name, and `tabless` says so.
SegFields SplitSegLine(std::string_view segLine);

// The most bytes ScanLines takes at once: one buffer load.
inline constexpr size_t kScanMax = 4096;

// The most lines with content that one load can hold: each takes a byte and
// its LF.
inline constexpr size_t kScanMaxLines = kScanMax / 2;

// What ScanLines found: how many lines it stored, and how many bytes those
// lines take, through the last LF; and how many of the lines hold no tab.
struct Scanned {
  size_t lines = 0;
  size_t bytes = 0;
  size_t tabless = 0;
};
// Stores in `lines`, in order, the fields of every line with content among
// the complete lines of `load` (at most kScanMax bytes), as seqTrim and
// SplitSegLine give them, as views into `load`. The bytes after the last LF
// begin a line that goes on in the next load.
Scanned ScanLines(PaddedText load, std::span<SegLine, kScanMaxLines> lines);

}  // namespace segmerge
