#include "seg_read.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "host.h"
#include "line_scan.h"
#include "seg_list.h"

namespace segmerge {

namespace {

// Tallies a line that spanned buffer loads, if it has content. Returns false
// when the tally could not take it.
bool TallyLine(std::string_view rawLine, GeneTally& tally) {
  const std::string_view segLine = seqTrim(rawLine);
  if (segLine.empty()) return true;
  const SegLine fields = SplitSegLine(segLine);
  return tally.Add(fields.segName, fields.cluster);
}

// Collects a line that spans buffer loads. Only the gene name and the cluster
// label are ever used, so once the tab after the cluster label has arrived the
// rest of the line is dropped: a line of any length costs no more memory than
// its first two fields. Ends of lines are trimmed of CR and LF only, never of
// tabs, so dropping after that tab changes neither field.
class LongLine {
 public:
  bool empty() const { return text_.empty(); }
  std::string_view text() const { return text_; }
  void Clear() {
    text_.clear();
    tabs_ = 0;
  }
  void Append(std::string_view bytes) {
    if (tabs_ == 2) return;
    size_t keep = bytes.size();
    for (size_t from = 0; tabs_ < 2;) {
      const size_t tab = bytes.find('\t', from);
      if (tab == std::string_view::npos) break;
      ++tabs_;
      from = keep = tab + 1;
    }
    text_.append(bytes.substr(0, tabs_ == 2 ? keep : bytes.size()));
  }

 private:
  std::string text_;
  int tabs_ = 0;
};

}  // namespace

std::string RemoveAll(std::string_view text, std::string_view what) {
  if (what.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at; (at = text.find(what, from)) != std::string_view::npos; from = at + what.size()) {
    out.append(text.substr(from, at - from));
  }
  out.append(text.substr(from));
  return out;
}

std::string FilePrefix(std::string_view listFile, std::string_view segDir) {
  return RemoveAll(RemoveAll(RemoveAll(listFile, kSegSuffix), segDir), host::PthSep);
}

bool TallyLines(const ByteSource& source, std::string_view filePrefix, GeneTally& tally) {
  tally.StartFile(filePrefix);
  // One buffer load, and the slack that the scan may read past it; a longer
  // line is assembled from several.
  // The slack is zeroed once; the bytes it stands for are masked away.
  std::array<char, kScanMax + kScanSlack> buf;
  std::fill(buf.begin() + kScanMax, buf.end(), '\0');
  // Lines that fit in the buffer are handed on as views into it, uncopied;
  // only a line that runs past the end of the buffer is collected here.
  LongLine carry;
  // The lines of one buffer load, views into it, tallied together before
  // the next load.
  std::vector<SegLine> lines;
  lines.reserve(kScanMax / 2);
  for (;;) {
    const int64_t got = source(std::span(buf).first(kScanMax));
    if (got < 0) return false;
    if (got == 0) break;
    const char* pos = buf.data();
    const char* const end = pos + got;
    if (!carry.empty()) {
      const char* nl = static_cast<const char*>(std::memchr(pos, '\n', end - pos));
      carry.Append({pos, static_cast<size_t>((nl == nullptr ? end : nl + 1) - pos)});
      if (nl == nullptr) continue;
      if (!TallyLine(carry.text(), tally)) return false;
      carry.Clear();
      pos = nl + 1;
    }
    pos += ScanLines({pos, static_cast<size_t>(end - pos)}, lines);
    if (!tally.AddLines(lines)) return false;
    lines.clear();
    carry.Append({pos, static_cast<size_t>(end - pos)});
  }
  // The last line need not end with LF.
  return TallyLine(carry.text(), tally);
}

ReadStatus ReadSegFile(std::string_view listFile, std::string_view segDir, GeneTally& tally) {
  const std::string filePrefix = FilePrefix(listFile, segDir);
  host::InFile segFile;
  if (segFile.Open(listFile) != host::OpenStatus::kOk) return ReadStatus::kCannotOpen;
  const bool read =
      TallyLines([&](std::span<char> b) { return segFile.Read(b); }, filePrefix, tally);
  return read ? ReadStatus::kOk : ReadStatus::kCannotRead;
}

}  // namespace segmerge
