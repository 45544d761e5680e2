#include "line_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "simd.h"

namespace segmerge {

namespace {

constexpr size_t kWords = kScanMax / kBlock;
static_assert(kScanMax % kBlock == 0);
// A load's last, partial block is marked whole, into the slack past it.
static_assert(kBlock - 1 <= kSlack);

// Where the LF and tab bytes of a load stand: bit i of word i / 64 is set
// for byte i. Finding a line's end or its next tab is then a count of
// trailing zero bits, whatever the line's length, instead of a scan that
// pays a mispredicted branch at the end of every field.
struct Marks {
  uint64_t lf[kWords];
  uint64_t tab[kWords + 1];  // and a word of none, for the line that ends a load
};

// Marks the bytes of `load`; the words past them stay unset.
void Mark(PaddedText load, Marks& marks) {
  const char* const p = load.data();
  const size_t n = load.size();
  const size_t full = n / kBlock;
  for (size_t w = 0; w < full; ++w) MarkBlock(p + kBlock * w, marks.lf[w], marks.tab[w]);
  if (n % kBlock != 0) {
    // The last, partial block runs into the slack: its marks past the load
    // are dropped.
    MarkBlock(p + kBlock * full, marks.lf[full], marks.tab[full]);
    const uint64_t inLoad = (uint64_t{1} << (n % kBlock)) - 1;
    marks.lf[full] &= inLoad;
    marks.tab[full] &= inLoad;
  }
  marks.tab[(n + 63) / 64] = 0;
}

// The position of the first set bit at or after `from`, or `limit` if there
// is none before it. Fields are short: the first word nearly always has it.
inline size_t Next(const uint64_t* bits, size_t from, size_t limit) {
  if (from >= limit) return limit;
  size_t w = from / 64;
  uint64_t word = bits[w] >> (from % 64);
  if (word != 0) return std::min(limit, from + LowestBit(word));
  const size_t words = (limit + 63) / 64;
  while (++w < words) {
    if (bits[w] != 0) {
      return std::min(limit, w * 64 + LowestBit(bits[w]));
    }
  }
  return limit;
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::string_view seqTrim(std::string_view line) {
  while (!line.empty() && IsLineEnd(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsLineEnd(line.back())) line.remove_suffix(1);
  return line;
}

SegFields SplitSegLine(std::string_view segLine) {
  // Fields are short, so a plain scan beats a library search call per field.
  const char* const begin = segLine.data();
  const char* const end = begin + segLine.size();
  const char* tab = begin;
  while (tab != end && *tab != '\t') ++tab;
  if (tab == end) return {segLine, {}, true};
  const char* cluster = tab + 1;
  const char* clusterEnd = cluster;
  while (clusterEnd != end && *clusterEnd != '\t') ++clusterEnd;
  return {std::string_view(begin, static_cast<size_t>(tab - begin)),
          std::string_view(cluster, static_cast<size_t>(clusterEnd - cluster))};
}

namespace {

// The lines of a marked load, in the order of their LF bytes. `kMayHoldCR`:
// whether the load holds a CR at all; most SEG files hold none, and their
// lines are then taken without looking for one at either end.
template <bool kMayHoldCR>
Scanned TakeLines(PaddedText load, const Marks& marks, SegLine* const lines) {
  const char* const p = load.data();
  const size_t n = load.size();
  SegLine* out = lines;
  size_t pos = 0;
  size_t tabless = 0;
  for (size_t w = 0; w * 64 < n; ++w) {
    for (uint64_t lfs = marks.lf[w]; lfs != 0; lfs &= lfs - 1) {
      const size_t lf = w * 64 + LowestBit(lfs);
      // Trimmed of CR at the back, then at the front: no LF stands inside.
      size_t end = lf;
      if (kMayHoldCR) {
        while (end > pos && p[end - 1] == '\r') --end;
      }
      size_t start = pos;
      pos = lf + 1;
      // Most lines are short and start with their gene name: one test takes
      // them past the front's trimming and the long lines' search. An empty
      // line wraps the length past 63.
      if (end - start - 1 < 63 && (!kMayHoldCR || p[start] != '\r')) [[likely]] {
        // The line's tabs from one word of marks that starts at the line, so
        // that both fields cost two counts of zero bits. The top bit stands
        // for the line's end, past any tab of the line.
        constexpr uint64_t kEnd = uint64_t{1} << 63;
        const size_t at = start % 64;
        const uint64_t* const word = &marks.tab[start / 64];
        const uint64_t tabs = word[0] >> at | (word[1] << 1) << (63 - at) | kEnd;
        const auto first = LowestBit(tabs);
        const auto second = LowestBit((tabs & (tabs - 1)) | kEnd);
        const PaddedText line = load.Sub(start, end - start);
        if (first < line.size()) [[likely]] {
          *out++ = SegLine(line.Sub(0, first),
                           line.Sub(first + 1, std::min(second, line.size()) - first - 1));
        } else {
          *out++ = SegLine(line, line.Sub(line.size(), 0));
          ++tabless;
        }
        continue;
      }
      while (start < end && p[start] == '\r') ++start;
      if (start == end) continue;
      const size_t tab = Next(marks.tab, start, end);
      if (tab == end) [[unlikely]] {
        *out++ = SegLine(load.Sub(start, end - start), load.Sub(end, 0));
        ++tabless;
        continue;
      }
      const size_t clusterEnd = Next(marks.tab, tab + 1, end);
      *out++ = SegLine(load.Sub(start, tab - start), load.Sub(tab + 1, clusterEnd - tab - 1));
    }
  }
  return {static_cast<size_t>(out - lines), pos, tabless};
}

}  // namespace

Scanned ScanLines(PaddedText load, std::span<SegLine, kScanMaxLines> lines) {
  if (load.size() > kScanMax) load = load.Sub(0, kScanMax);
  Marks marks;
  Mark(load, marks);
  // One search of the whole load, a few instructions for every 32 bytes,
  // where the trim would test both ends of every line.
  if (std::memchr(load.data(), '\r', load.size()) == nullptr) {
    return TakeLines<false>(load, marks, lines.data());
  }
  return TakeLines<true>(load, marks, lines.data());
}

}  // namespace segmerge
