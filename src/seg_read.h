// Reading SEG files into what takes their lines (the tally), one after
// another: each file's bytes a buffer load at a time, its lines found in each
// load, and the lines that run past a load collected whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host.h"
#include "large_array.h"
#include "line_scan.h"
#include "padded_text.h"

namespace segmerge {

// Supplies a file's bytes: fills the buffer and returns the count, 0 at the
// end of the file, or host::InFile's kReadFailed or kNotAFile.
using ByteSource = std::function<int64_t(std::span<char>)>;

// What reading a listed file came to: one value for each cause.
enum class ReadStatus {
  kOk,
  kCannotOpen,  // the file could not be opened
  kNotAFile,    // it opened, but as a directory: some hosts tell only at the first read
  kReadFailed,  // a read failed
  kTableFull,   // a line would take the table past its names or entries
};

// What reading a file found that its lines' tally does not show.
struct FileNotes {
  bool byteOrderMark = false;  // it starts with UTF-8's, which stays on its first name
  uint64_t tablessLines = 0;   // lines with content but no tab: all gene name
};

// The buffers are kept from one file to the next, so that a run over many
// small files does not pay for them again with each.
class SegReader {
 public:
  SegReader();
  ~SegReader();
  SegReader(const SegReader&) = delete;
  SegReader& operator=(const SegReader&) = delete;

  // Hands every line with content from `source` to `tally` under
  // `filePrefix`. A line is everything up to an LF, or what is left at the
  // end. On a failure, the lines before it stay taken.
  ReadStatus TallyLines(const ByteSource& source, std::string_view filePrefix, LineTaker& tally);
  // Opens the file `name` of the held directory `dir` and hands its lines to
  // `tally` under `filePrefix`, its label.
  ReadStatus ReadSegFile(const host::Directory& dir, std::string_view name,
                         std::string_view filePrefix, LineTaker& tally);
  // The system's error for the last file that could not be opened, or that
  // opened as a directory; 0 when it gave none.
  host::SystemError openError() const { return openError_; }
  // What the last file read was found to hold, as far as it was read.
  const FileNotes& notes() const { return notes_; }

 private:
  class LongLine;
  // TallyLines for any callable source: a file's reads are direct calls,
  // where a ByteSource would make each an indirect one.
  template <typename Source>
  ReadStatus TallyFrom(Source&& source, std::string_view filePrefix, LineTaker& tally);
  // One buffer load, with the slack that the scan may read past it; a longer
  // line is assembled from several in carry_.
  PaddedBuffer buf_{kScanMax};
  // Lines that fit in the buffer are handed on as views into it, uncopied;
  // only a line that runs past the end of the buffer is collected.
  std::unique_ptr<LongLine> carry_;
  // The lines of one buffer load, views into it, tallied together before
  // the next load. Room for the most that a load can hold, of which short
  // lines use a few hundred: the rest costs no memory until it is written.
  LargeArray<SegLine> lines_{kScanMaxLines};
  host::SystemError openError_ = 0;
  FileNotes notes_;
};

}  // namespace segmerge
