// The rules of one line of a SEG file, and the fast finding of the lines of
// one buffer load and their first two fields: the inner loop of reading a SEG
// file, run once per load, beside the plain rules it must agree with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "key_head.h"

namespace segmerge {

// One line as the tally takes it, its gene name and its cluster label: views
// into the bytes read; and the name's head, by which the names' index knows
// it.
struct SegLine {
  SegLine() = default;
  SegLine(std::string_view name, std::string_view label) : SegLine(name, label, HeadOf(name)) {}
  SegLine(std::string_view name, std::string_view label, const KeyHead& head)
      : segName(name), cluster(label), nameHead(head) {}

  std::string_view segName;
  std::string_view cluster;  // empty when the line holds no tab
  KeyHead nameHead;          // HeadOf(segName)
};

// Returns `line` without the CR and LF bytes at either end; nothing else is
// trimmed.
std::string_view seqTrim(std::string_view line);

// Splits a trimmed, non-empty line at its tabs: the gene name is the first
// field and the cluster label the second; later fields are ignored. A line
// without a tab is all gene name.
SegLine SplitSegLine(std::string_view segLine);

// The most bytes ScanLines takes at once: one buffer load; and how many
// readable bytes must follow the load, for its last block of 64 bytes and
// the gene names' heads, which are read in fixed-size loads whatever the
// load's and the names' lengths.
inline constexpr size_t kScanMax = 4096;
inline constexpr size_t kScanSlack = 64;
static_assert(kScanSlack >= kKeyHeadBytes);

// The most lines with content that one load can hold: each takes a byte and
// its LF.
inline constexpr size_t kScanMaxLines = kScanMax / 2;

// Stores in `lines`, in order, the fields of every line with content among
// the complete lines of `buf` (at most kScanMax bytes, followed by kScanSlack
// more readable bytes), each line ending in LF.
// A line is trimmed of CR and LF bytes at both ends, and skipped when nothing
// is left; its gene name is what stands before its first tab and its cluster
// label what follows, up to a second tab (empty without a tab). Both are views
// into `buf`. Returns how many lines it stored, and how many bytes those lines
// take, through the last LF; the bytes after it begin a line that goes on in
// the next load.
struct Scanned {
  size_t lines = 0;
  size_t bytes = 0;
};
Scanned ScanLines(std::span<const char> buf, std::span<SegLine, kScanMaxLines> lines);

// Where the LF and the tab bytes of one 64-byte block stand: bit i of `lf`
// (of `tab`) is set when byte i is an LF (a tab). MarkBlock compares 16 bytes
// at once where the processor can (SSE2 on x86-64, NEON on aarch64), and
// MarkBlockBytes one byte at a time everywhere; ScanLines uses MarkBlock, and
// the tests hold the two to the same answers.
void MarkBlock(const char* block, uint64_t& lf, uint64_t& tab);
void MarkBlockBytes(const char* block, uint64_t& lf, uint64_t& tab);

}  // namespace segmerge
