#include "seg_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace segmerge {

namespace {

// Tallies a line that spanned buffer loads, if it has content, and counts
// it in `tabless` when it holds no tab. Returns false when the tally could
// not take it.
bool TallyLine(std::string_view rawLine, LineTaker& tally, uint64_t& tabless) {
  const std::string_view segLine = seqTrim(rawLine);
  if (segLine.empty()) return true;
  const SegFields fields = SplitSegLine(segLine);
  tabless += fields.tabless;
  return tally.Add(fields.segName, fields.cluster);
}

// The UTF-8 byte-order mark.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

// Collects a line that spans buffer loads. Only the gene name and the
// cluster are ever used, so once the tab after the cluster has arrived the
// rest of the line is dropped: a line of any length costs no more memory than
// its first two fields. Ends of lines are trimmed of CR and LF only, never of
// tabs, so dropping after that tab changes neither field.
class SegReader::LongLine {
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

SegReader::SegReader() : carry_(std::make_unique<LongLine>()) {}

SegReader::~SegReader() = default;

ReadStatus SegReader::TallyLines(const ByteSource& source, std::string_view filePrefix,
                                 LineTaker& tally) {
  return TallyFrom(source, filePrefix, tally);
}

template <typename Source>
ReadStatus SegReader::TallyFrom(Source&& source, std::string_view filePrefix, LineTaker& tally) {
  tally.StartFile(filePrefix);
  carry_->Clear();
  notes_ = {};
  // The file's first bytes, as many as a byte-order mark takes, whatever
  // the sizes of the first loads.
  char head[kByteOrderMark.size()];
  size_t headSeen = 0;
  for (;;) {
    const int64_t got = source(std::span(buf_.data(), kScanMax));
    if (got == host::InFile::kNotAFile) {
      openError_ = EISDIR;
      return ReadStatus::kNotAFile;
    }
    if (got < 0) return ReadStatus::kReadFailed;
    if (got == 0) break;
    const PaddedText load = buf_.Text().Sub(0, static_cast<size_t>(got));
    if (headSeen < sizeof head) [[unlikely]] {
      const size_t n = std::min(sizeof head - headSeen, load.size());
      std::memcpy(head + headSeen, load.data(), n);
      headSeen += n;
      notes_.byteOrderMark = std::string_view(head, headSeen) == kByteOrderMark;
    }
    const char* pos = load.data();
    const char* const end = pos + got;
    if (!carry_->empty()) {
      const char* nl = static_cast<const char*>(std::memchr(pos, '\n', end - pos));
      carry_->Append({pos, static_cast<size_t>((nl == nullptr ? end : nl + 1) - pos)});
      if (nl == nullptr) continue;
      if (!TallyLine(carry_->text(), tally, notes_.tablessLines)) return ReadStatus::kTableFull;
      carry_->Clear();
      pos = nl + 1;
    }
    const Scanned scanned =
        ScanLines(load.Sub(static_cast<size_t>(pos - load.data()), static_cast<size_t>(end - pos)),
                  std::span<SegLine, kScanMaxLines>(lines_.data(), kScanMaxLines));
    pos += scanned.bytes;
    notes_.tablessLines += scanned.tabless;
    if (!tally.AddLines({lines_.data(), scanned.lines})) return ReadStatus::kTableFull;
    carry_->Append({pos, static_cast<size_t>(end - pos)});
  }
  // The last line need not end with LF.
  return TallyLine(carry_->text(), tally, notes_.tablessLines) ? ReadStatus::kOk
                                                               : ReadStatus::kTableFull;
}

ReadStatus SegReader::ReadSegFile(const host::Directory& dir, std::string_view name,
                                  std::string_view filePrefix, LineTaker& tally) {
  host::InFile segFile;
  openError_ = segFile.Open(dir, name);
  if (openError_ != 0) return ReadStatus::kCannotOpen;
  return TallyFrom([&](std::span<char> b) { return segFile.Read(b); }, filePrefix, tally);
}

}  // namespace segmerge
