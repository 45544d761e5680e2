#include "seg_read.h"

#include <array>
#include <cstring>

#include "host.h"
#include "seg_list.h"

namespace segmerge {

namespace {

// Files are read through a buffer of this size; a longer line is assembled
// from several loads.
constexpr size_t kReadBuffer = 4096;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

void TallyLine(std::string_view rawLine, std::string_view filePrefix, GeneTally& tally) {
  std::string_view segLine = seqTrim(rawLine);
  if (segLine.empty()) return;
  SegLine fields = SplitSegLine(segLine);
  tally.Add(fields.segName, fields.cluster, filePrefix);
}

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
  size_t tab = segLine.find('\t');
  if (tab == std::string_view::npos) return {segLine, {}};
  std::string_view rest = segLine.substr(tab + 1);
  return {segLine.substr(0, tab), rest.substr(0, rest.find('\t'))};
}

ReadStatus ReadSegFile(std::string_view listFile, std::string_view segDir, GeneTally& tally) {
  const std::string filePrefix = FilePrefix(listFile, segDir);
  host::InFile segFile;
  if (segFile.Open(listFile) != host::OpenStatus::kOk) return ReadStatus::kCannotOpen;

  std::array<char, kReadBuffer> buf;
  // Holds the start of a line that runs past the end of the buffer; lines
  // that fit are handed on as views into the buffer, uncopied.
  std::string carry;
  for (;;) {
    int64_t got = segFile.Read(buf);
    if (got < 0) return ReadStatus::kCannotRead;
    if (got == 0) break;
    const char* pos = buf.data();
    const char* end = pos + got;
    while (const char* nl = static_cast<const char*>(std::memchr(pos, '\n', end - pos))) {
      std::string_view piece(pos, nl + 1 - pos);
      if (carry.empty()) {
        TallyLine(piece, filePrefix, tally);
      } else {
        carry.append(piece);
        TallyLine(carry, filePrefix, tally);
        carry.clear();
      }
      pos = nl + 1;
    }
    carry.append(pos, end);
  }
  // The last line need not end with LF.
  TallyLine(carry, filePrefix, tally);
  return ReadStatus::kOk;
}

}  // namespace segmerge
