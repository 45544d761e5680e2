#include "seg_read.h"

#include <array>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "host.h"
#include "seg_list.h"

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#endif

namespace segmerge {

namespace {

// Files are read through a buffer of this size; a longer line is assembled
// from several loads.
constexpr size_t kReadBuffer = 4096;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The fields of a raw line, or nothing for a line without content.
std::optional<SegLine> Fields(std::string_view rawLine) {
  const std::string_view segLine = seqTrim(rawLine);
  if (segLine.empty()) return std::nullopt;
  return SplitSegLine(segLine);
}

// Returns false when the tally could not take the line.
bool TallyLine(std::string_view rawLine, GeneTally& tally) {
  const std::optional<SegLine> fields = Fields(rawLine);
  return !fields || tally.Add(fields->segName, fields->cluster);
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

// Most SEG lines are a short gene name, a tab and a cluster number: under 16
// bytes. For such a line one 16-byte comparison finds its LF and its tabs,
// where a scan byte by byte would pay a mispredicted branch at the end of
// every field. Takes the line at `pos`, of which 16 bytes must be readable,
// sets `fields` (empty for a blank line) and returns the position after its
// LF; or returns nullptr, leaving the line to the general path, when the LF is
// further away or the line starts with a CR.
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
const char* QuickLine(const char* pos, std::optional<SegLine>& fields) {
  if (*pos == '\r') return nullptr;
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pos));
  const auto where = [&](char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
  };
  const unsigned lineFeeds = where('\n');
  if (lineFeeds == 0) return nullptr;
  const int lf = std::countr_zero(lineFeeds);
  int len = lf;
  while (len > 0 && pos[len - 1] == '\r') --len;
  fields.reset();
  if (len == 0) return pos + lf + 1;
  unsigned tabs = where('\t') & ((1u << len) - 1);
  if (tabs == 0) {
    fields = SegLine{std::string_view(pos, len), {}};
  } else {
    const int tab = std::countr_zero(tabs);
    tabs &= tabs - 1;
    const int clusterEnd = tabs == 0 ? len : std::countr_zero(tabs);
    fields = SegLine{std::string_view(pos, tab),
                     std::string_view(pos + tab + 1, static_cast<size_t>(clusterEnd - tab - 1))};
  }
  return pos + lf + 1;
}
#else
const char* QuickLine(const char*, std::optional<SegLine>&) { return nullptr; }
#endif

}  // namespace

std::string_view seqTrim(std::string_view line) {
  while (!line.empty() && IsLineEnd(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsLineEnd(line.back())) line.remove_suffix(1);
  return line;
}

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

SegLine SplitSegLine(std::string_view segLine) {
  // Fields are short, so a plain scan beats a library search call per field.
  const char* const begin = segLine.data();
  const char* const end = begin + segLine.size();
  const char* tab = begin;
  while (tab != end && *tab != '\t') ++tab;
  if (tab == end) return {segLine, {}};
  const char* cluster = tab + 1;
  const char* clusterEnd = cluster;
  while (clusterEnd != end && *clusterEnd != '\t') ++clusterEnd;
  return {std::string_view(begin, static_cast<size_t>(tab - begin)),
          std::string_view(cluster, static_cast<size_t>(clusterEnd - cluster))};
}

bool TallyLines(const ByteSource& source, std::string_view filePrefix, GeneTally& tally) {
  tally.StartFile(filePrefix);
  std::array<char, kReadBuffer> buf;
  // Lines that fit in the buffer are handed on as views into it, uncopied;
  // only a line that runs past the end of the buffer is collected here.
  LongLine carry;
  // The lines of one buffer load, views into it, tallied together before
  // the next load.
  std::vector<SegLine> lines;
  lines.reserve(kReadBuffer / 2);
  std::optional<SegLine> fields;
  for (;;) {
    const int64_t got = source(buf);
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
    while (pos != end) {
      if (end - pos >= 16) {
        if (const char* next = QuickLine(pos, fields)) {
          if (fields) lines.push_back(*fields);
          pos = next;
          continue;
        }
      }
      const char* nl = static_cast<const char*>(std::memchr(pos, '\n', end - pos));
      if (nl == nullptr) break;
      if (const auto f = Fields({pos, static_cast<size_t>(nl + 1 - pos)})) lines.push_back(*f);
      pos = nl + 1;
    }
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
