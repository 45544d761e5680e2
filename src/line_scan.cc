#include "line_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "simd.h"

namespace segmerge {

namespace {

constexpr size_t kWords = kScanMax / 64;

// Where the LF and tab bytes of a load stand: bit i of word i / 64 is set
// for byte i. Finding a line's end or its next tab is then a count of
// trailing zero bits, whatever the line's length, instead of a scan that
// pays a mispredicted branch at the end of every field.
struct Marks {
  uint64_t lf[kWords];
  uint64_t tab[kWords + 1];  // and a word of none, for the line that ends a load
};

void MarkBytes(const char* block, uint64_t& lf, uint64_t& tab) {
  lf = tab = 0;
  for (int i = 0; i < 64; ++i) {
    lf |= static_cast<uint64_t>(block[i] == '\n') << i;
    tab |= static_cast<uint64_t>(block[i] == '\t') << i;
  }
}

#if defined(SEGMERGE_SSE2)
void MarkVector(const char* block, uint64_t& lf, uint64_t& tab) {
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i tabs = _mm_set1_epi8('\t');
  lf = tab = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    lf |= static_cast<uint64_t>(
              static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed))))
          << (16 * i);
    tab |=
        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tabs))))
        << (16 * i);
  }
}
#elif defined(SEGMERGE_NEON)
// NEON has no movemask: each byte of a compare's result is 0 or 0xFF. Each
// keeps one bit of its place in its group of eight, and three rounds of
// pairwise adds sum every group of eight into one byte, so that the 64
// results of four compares fold into the 64 bits of one word, byte i at
// bit i.
uint64_t BitsOf(uint8x16_t c0, uint8x16_t c1, uint8x16_t c2, uint8x16_t c3) {
  static const uint8_t kPlace[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t place = vld1q_u8(kPlace);
  const uint8x16_t s01 = vpaddq_u8(vandq_u8(c0, place), vandq_u8(c1, place));
  const uint8x16_t s23 = vpaddq_u8(vandq_u8(c2, place), vandq_u8(c3, place));
  const uint8x16_t s = vpaddq_u8(s01, s23);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(s, s)), 0);
}

void MarkVector(const char* block, uint64_t& lf, uint64_t& tab) {
  const auto* b = reinterpret_cast<const uint8_t*>(block);
  const uint8x16_t v0 = vld1q_u8(b), v1 = vld1q_u8(b + 16), v2 = vld1q_u8(b + 32),
                   v3 = vld1q_u8(b + 48);
  const uint8x16_t lineFeed = vdupq_n_u8('\n'), tabs = vdupq_n_u8('\t');
  lf = BitsOf(vceqq_u8(v0, lineFeed), vceqq_u8(v1, lineFeed), vceqq_u8(v2, lineFeed),
              vceqq_u8(v3, lineFeed));
  tab = BitsOf(vceqq_u8(v0, tabs), vceqq_u8(v1, tabs), vceqq_u8(v2, tabs), vceqq_u8(v3, tabs));
}
#else
void MarkVector(const char* block, uint64_t& lf, uint64_t& tab) { MarkBytes(block, lf, tab); }
#endif

// Marks the first `n` bytes of `p`; the words past them stay unset.
void Mark(const char* p, size_t n, Marks& marks) {
  const size_t full = n / 64;
  for (size_t w = 0; w < full; ++w) MarkVector(p + 64 * w, marks.lf[w], marks.tab[w]);
  if (n % 64 != 0) {
    // The last, partial block runs into the slack: its marks past the load
    // are dropped.
    MarkVector(p + 64 * full, marks.lf[full], marks.tab[full]);
    const uint64_t load = (uint64_t{1} << (n % 64)) - 1;
    marks.lf[full] &= load;
    marks.tab[full] &= load;
  }
  marks.tab[(n + 63) / 64] = 0;
}

// The position of the first set bit at or after `from`, or `limit` if there
// is none before it. Fields are short: the first word nearly always has it.
inline size_t Next(const uint64_t* bits, size_t from, size_t limit) {
  if (from >= limit) return limit;
  size_t w = from / 64;
  uint64_t word = bits[w] >> (from % 64);
  if (word != 0) return std::min(limit, from + static_cast<size_t>(std::countr_zero(word)));
  const size_t words = (limit + 63) / 64;
  while (++w < words) {
    if (bits[w] != 0) {
      return std::min(limit, w * 64 + static_cast<size_t>(std::countr_zero(bits[w])));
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

void MarkBlock(const char* block, uint64_t& lf, uint64_t& tab) { MarkVector(block, lf, tab); }
void MarkBlockBytes(const char* block, uint64_t& lf, uint64_t& tab) { MarkBytes(block, lf, tab); }

Scanned ScanLines(std::span<const char> buf, std::span<SegLine, kScanMaxLines> lines) {
  const char* const p = buf.data();
  const size_t n = std::min(buf.size(), kScanMax);
  Marks marks;
  Mark(p, n, marks);
  SegLine* out = lines.data();
  size_t pos = 0;
  // Line by line, in the order of their LF bytes.
  for (size_t w = 0; w * 64 < n; ++w) {
    for (uint64_t lfs = marks.lf[w]; lfs != 0; lfs &= lfs - 1) {
      const size_t lf = w * 64 + static_cast<size_t>(std::countr_zero(lfs));
      // Trimmed of CR at the back, then at the front: no LF stands inside.
      size_t end = lf;
      while (end > pos && p[end - 1] == '\r') --end;
      size_t start = pos;
      pos = lf + 1;
      // Most lines are short and start with their gene name: one test takes
      // them past the front's trimming and the long lines' search. An empty
      // line wraps the length past 63.
      if (end - start - 1 < 63 && p[start] != '\r') [[likely]] {
        // The line's tabs from one word of marks that starts at the line, so
        // that both fields cost two counts of zero bits. The top bit stands
        // for the line's end, past any tab of the line.
        constexpr uint64_t kEnd = uint64_t{1} << 63;
        const size_t at = start % 64;
        const uint64_t* const word = &marks.tab[start / 64];
        const uint64_t tabs = word[0] >> at | (word[1] << 1) << (63 - at) | kEnd;
        const auto first = static_cast<size_t>(std::countr_zero(tabs));
        const auto second = static_cast<size_t>(std::countr_zero((tabs & (tabs - 1)) | kEnd));
        const char* const name = p + start;
        const size_t size = end - start;
        if (first < size) [[likely]] {
          *out++ = SegLine(std::string_view(name, first),
                           std::string_view(name + first + 1, std::min(second, size) - first - 1),
                           HeadAt(name, first));
        } else {
          *out++ = SegLine(std::string_view(name, size), std::string_view(name + size, 0),
                           HeadAt(name, size));
        }
        continue;
      }
      while (start < end && p[start] == '\r') ++start;
      if (start == end) continue;
      const size_t tab = Next(marks.tab, start, end);
      const size_t clusterEnd = tab == end ? end : Next(marks.tab, tab + 1, end);
      const char* const name = p + start;
      *out++ = SegLine(std::string_view(name, tab - start),
                       std::string_view(p + tab + (tab != end), clusterEnd - tab - (tab != end)),
                       HeadAt(name, tab - start));
    }
  }
  return {static_cast<size_t>(out - lines.data()), pos};
}

}  // namespace segmerge
