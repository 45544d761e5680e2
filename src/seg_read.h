// Reading one SEG file into the gene tally.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host.h"
#include "large_array.h"
#include "line_scan.h"
#include "tally.h"

namespace segmerge {

// Returns `text` with every non-overlapping occurrence of `what`, scanned left
// to right, removed in a single pass. An empty `what` leaves `text` unchanged.
std::string RemoveAll(std::string_view text, std::string_view what);

// The file label of a listed path: the path less every "_1000_SEGs.txt"
// (this letter case only), then less every occurrence of segDir, then less
// every path separator of the host.
std::string FilePrefix(std::string_view listFile, std::string_view segDir);

// The labels of the files of one directory, FilePrefix(listFile, segDir) for
// each, made from the file's name alone where that gives the same: when the
// path is segDir, the separator and a name, and segDir holds a separator
// past its first byte (as "./" followed by the argument does), segDir cannot
// occur again in a name that holds no separator, so of the three removals
// only the suffix's is left to make, on the name. A directory of a hundred
// thousand files then costs a few calls per file for its labels, not six.
class DirLabels {
 public:
  explicit DirLabels(std::string_view segDir);
  std::string_view segDir() const { return segDir_; }
  // Where the name begins in a path that is segDir, the separator and a
  // name; std::string_view::npos in any other path.
  size_t NameAt(std::string_view listFile) const;
  // FilePrefix(listFile, segDir) into `out`, reusing its memory; `nameAt` is
  // NameAt(listFile).
  void Into(std::string_view listFile, size_t nameAt, std::string& out) const;
  void Into(std::string_view listFile, std::string& out) const {
    Into(listFile, NameAt(listFile), out);
  }

 private:
  std::string segDir_;
  bool fromNames_;  // whether segDir allows labels from names alone
};

// Supplies a file's bytes: fills the buffer and returns the count, 0 at the
// end of the file, or -1 on a read failure.
using ByteSource = std::function<int64_t(std::span<char>)>;

// Tallies every line with content from `source` under `filePrefix`. A line is
// everything up to an LF, or what is left at the end. Returns false on a read
// failure, or when a line would take the tally past its size, with the lines
// before it tallied.
bool TallyLines(const ByteSource& source, std::string_view filePrefix, GeneTally& tally);

// Opens the listed file `listFile` and tallies its lines under its label.
enum class ReadStatus { kOk, kCannotOpen, kCannotRead };
ReadStatus ReadSegFile(std::string_view listFile, std::string_view segDir, GeneTally& tally);

// The same two, for one file after another: the buffers are kept from one
// file to the next, so that a run over many small files does not pay for
// them again with each.
class SegReader {
 public:
  SegReader();
  ~SegReader();
  SegReader(const SegReader&) = delete;
  SegReader& operator=(const SegReader&) = delete;

  bool TallyLines(const ByteSource& source, std::string_view filePrefix, GeneTally& tally);
  ReadStatus ReadSegFile(std::string_view listFile, std::string_view segDir, GeneTally& tally);

 private:
  class LongLine;
  // TallyLines for any callable source: a file's reads are direct calls,
  // where a ByteSource would make each an indirect one.
  template <typename Source>
  bool TallyFrom(Source&& source, std::string_view filePrefix, GeneTally& tally);
  // One buffer load, and the slack that the scan may read past it; a longer
  // line is assembled from several in carry_.
  alignas(4096) std::array<char, kScanMax + kScanSlack> buf_;
  // Lines that fit in the buffer are handed on as views into it, uncopied;
  // only a line that runs past the end of the buffer is collected.
  std::unique_ptr<LongLine> carry_;
  // The lines of one buffer load, views into it, tallied together before
  // the next load. Room for the most that a load can hold, of which short
  // lines use a few hundred: the rest costs no memory until it is written.
  LargeArray<SegLine> lines_{kScanMaxLines};
  std::string prefix_;  // the file label
  // The directory of the files read, held from its first file on, and its
  // files' names and labels.
  host::Directory dir_;
  std::unique_ptr<DirLabels> labels_;
};

}  // namespace segmerge
