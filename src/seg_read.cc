#include "seg_read.h"

#include <algorithm>
#include <array>
#include <cstring>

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

}  // namespace

// Collects a line that spans buffer loads. Only the gene name and the cluster
// label are ever used, so once the tab after the cluster label has arrived the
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

namespace {

// Whether some proper prefix of `text` is also its suffix, so that two of
// its occurrences could overlap.
constexpr bool OverlapsItself(std::string_view text) {
  for (size_t n = 1; n < text.size(); ++n) {
    if (text.substr(0, n) == text.substr(text.size() - n)) return true;
  }
  return false;
}
static_assert(!OverlapsItself(kSegSuffix), "DirLabels::Into cuts the suffix from the name's end");

// Removes from `text`, in place, every non-overlapping occurrence of `what`,
// scanned left to right: the bytes kept move down over the ones removed.
void RemoveAllInPlace(std::string& text, std::string_view what) {
  if (what.empty()) return;
  size_t at = text.find(what);
  if (at == std::string::npos) return;
  size_t kept = at;
  for (size_t from = at + what.size();; from = at + what.size()) {
    at = text.find(what, from);
    const size_t upTo = at == std::string::npos ? text.size() : at;
    std::copy(text.begin() + static_cast<ptrdiff_t>(from),
              text.begin() + static_cast<ptrdiff_t>(upTo),
              text.begin() + static_cast<ptrdiff_t>(kept));
    kept += upTo - from;
    if (at == std::string::npos) break;
  }
  text.resize(kept);
}

// FilePrefix(listFile, segDir) into `out`, reusing its memory.
void FilePrefixInto(std::string_view listFile, std::string_view segDir, std::string& out) {
  out.assign(listFile);
  RemoveAllInPlace(out, kSegSuffix);
  RemoveAllInPlace(out, segDir);
  RemoveAllInPlace(out, host::PthSep);
}

}  // namespace

DirLabels::DirLabels(std::string_view segDir) : segDir_(segDir) {
  const std::string_view sep = host::PthSep;
  // The suffix holds no separator, so none of its occurrences in a path
  // spans the separator before the name; with none in segDir, all are in
  // the name.
  fromNames_ = sep.size() == 1 && kSegSuffix.find(sep) == std::string_view::npos &&
               segDir.find(sep.front(), 1) != std::string_view::npos &&
               segDir.find(kSegSuffix) == std::string_view::npos;
}

size_t DirLabels::NameAt(std::string_view listFile) const {
  const size_t nameAt = segDir_.size() + host::PthSep.size();
  const bool inDir = listFile.size() > nameAt && listFile.starts_with(segDir_) &&
                     listFile.substr(segDir_.size()).starts_with(host::PthSep);
  return inDir ? nameAt : std::string_view::npos;
}

void DirLabels::Into(std::string_view listFile, size_t nameAt, std::string& out) const {
  if (fromNames_ && nameAt != std::string_view::npos) {
    // The path less the suffix is segDir, the separator and the name less
    // the suffix; with no separator in that, segDir's separator past its
    // first byte would have to fall in the name for segDir to occur again.
    // So segDir goes once, from the front, and the separator after it.
    //
    // The suffix overlaps no occurrence of itself, so the name's last one
    // is the suffix that ends it, if any: when the rest holds none, the
    // label is that rest, and nothing is searched again or moved.
    const std::string_view name = listFile.substr(nameAt);
    std::string_view stem = name;
    if (stem.ends_with(kSegSuffix)) stem.remove_suffix(kSegSuffix.size());
    if (stem.find(kSegSuffix) == std::string_view::npos) {
      out.assign(stem);
    } else {
      out.assign(name);
      RemoveAllInPlace(out, kSegSuffix);
    }
    if (out.find(host::PthSep.front()) == std::string::npos) return;
  }
  FilePrefixInto(listFile, segDir_, out);
}

std::string RemoveAll(std::string_view text, std::string_view what) {
  std::string out(text);
  RemoveAllInPlace(out, what);
  return out;
}

std::string FilePrefix(std::string_view listFile, std::string_view segDir) {
  std::string prefix;
  FilePrefixInto(listFile, segDir, prefix);
  return prefix;
}

SegReader::SegReader() : carry_(std::make_unique<LongLine>()) {
  // The slack is zeroed once; the bytes it stands for are masked away.
  std::fill(buf_.begin() + kScanMax, buf_.end(), '\0');
}

SegReader::~SegReader() = default;

bool SegReader::TallyLines(const ByteSource& source, std::string_view filePrefix,
                           GeneTally& tally) {
  return TallyFrom(source, filePrefix, tally);
}

template <typename Source>
bool SegReader::TallyFrom(Source&& source, std::string_view filePrefix, GeneTally& tally) {
  tally.StartFile(filePrefix);
  carry_->Clear();
  for (;;) {
    const int64_t got = source(std::span(buf_).first(kScanMax));
    if (got < 0) return false;
    if (got == 0) break;
    const char* pos = buf_.data();
    const char* const end = pos + got;
    if (!carry_->empty()) {
      const char* nl = static_cast<const char*>(std::memchr(pos, '\n', end - pos));
      carry_->Append({pos, static_cast<size_t>((nl == nullptr ? end : nl + 1) - pos)});
      if (nl == nullptr) continue;
      if (!TallyLine(carry_->text(), tally)) return false;
      carry_->Clear();
      pos = nl + 1;
    }
    const Scanned scanned =
        ScanLines({pos, static_cast<size_t>(end - pos)},
                  std::span<SegLine, kScanMaxLines>(lines_.data(), kScanMaxLines));
    pos += scanned.bytes;
    if (!tally.AddLines({lines_.data(), scanned.lines})) return false;
    carry_->Append({pos, static_cast<size_t>(end - pos)});
  }
  // The last line need not end with LF.
  return TallyLine(carry_->text(), tally);
}

ReadStatus SegReader::ReadSegFile(std::string_view listFile, std::string_view segDir,
                                  GeneTally& tally) {
  if (labels_ == nullptr || labels_->segDir() != segDir) {
    dir_ = host::Directory(segDir);
    labels_ = std::make_unique<DirLabels>(segDir);
  }
  // A listed file is segDir, the separator and its name: it is opened by its
  // name in the directory, held once for all of its files.
  const size_t nameAt = labels_->NameAt(listFile);
  labels_->Into(listFile, nameAt, prefix_);
  host::InFile segFile;
  const host::OpenStatus opened = nameAt != std::string_view::npos
                                      ? segFile.Open(dir_, listFile.substr(nameAt), listFile)
                                      : segFile.Open(listFile);
  if (opened != host::OpenStatus::kOk) return ReadStatus::kCannotOpen;
  const bool read = TallyFrom([&](std::span<char> b) { return segFile.Read(b); }, prefix_, tally);
  if (read) return ReadStatus::kOk;
  return segFile.NotAFile() ? ReadStatus::kCannotOpen : ReadStatus::kCannotRead;
}

bool TallyLines(const ByteSource& source, std::string_view filePrefix, GeneTally& tally) {
  return SegReader().TallyLines(source, filePrefix, tally);
}

ReadStatus ReadSegFile(std::string_view listFile, std::string_view segDir, GeneTally& tally) {
  return SegReader().ReadSegFile(listFile, segDir, tally);
}

}  // namespace segmerge
