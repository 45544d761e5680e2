#include "gene_table.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "checks.h"
#include "out_of_memory.h"

namespace segmerge {

namespace {

// Puts `text`, then `end` if it is not 0, in the piece at `piece` when they
// fit.
void FillPiece(char* piece, size_t size, unsigned char tooLong, std::string_view text, char end) {
  const size_t n = text.size() + (end != 0);
  if (n >= size) {
    piece[size - 1] = static_cast<char>(tooLong);
    return;
  }
  std::memcpy(piece, text.data(), text.size());
  if (end != 0) piece[text.size()] = end;
  piece[size - 1] = static_cast<char>(n);
}

}  // namespace

void RowBuffer::Grow(size_t bytes) {
  // What the buffer held is gone, so its block goes before the larger one is
  // had: a row of hundreds of megabytes is never held twice. Growing by half
  // keeps the room within one and a half times the largest row. A capacity
  // past PTRDIFF_MAX is never kept: new[] throws first.
  const size_t capacity = std::max(bytes, capacity_ + capacity_ / 2);
  bytes_.reset();
  capacity_ = 0;
  bytes_.reset(new char[capacity]);
  capacity_ = capacity;
}

GeneTable::GeneTable(TextIndex names, TextList labels, TextIndex clusters, GrowArray<Entry> entries,
                     GroupedLines grouped)
    : names_(std::move(names)),
      labels_(std::move(labels)),
      clusters_(std::move(clusters)),
      entries_(std::move(entries)),
      grouped_(std::move(grouped)) {
  CheckRule(grouped_.ends.empty() || grouped_.wideEnds.empty(),
            "a table keeps its genes' ends in 32 bits or in 64, never both");
  MakePieces();
}

void GeneTable::MakePieces() {
  size_t longestLabel = 0, longestCluster = 0;
  ReserveWhole(labelPieces_, MemorySize(labels_.size(), kPiece));
  labelPieces_.assign(MemorySize(labels_.size(), kPiece), '\0');
  for (uint32_t l = 0; l < labels_.size(); ++l) {
    FillPiece(&labelPieces_[l * kPiece], kPiece, kLong, labels_.Text(l), 0);
    longestLabel = std::max(longestLabel, labels_.Text(l).size());
  }
  clusterPieces_.assign(MemorySize(clusters_.size(), kPiece), '\0');
  for (uint32_t c = 0; c < clusters_.size(); ++c) {
    FillPiece(&clusterPieces_[c * kPiece], kPiece, kLong, clusters_.Text(c), '|');
    longestCluster = std::max(longestCluster, clusters_.Text(c).size() + 1);
  }
  longestEntry_ = longestLabel + longestCluster;
  shortCodes_ = grouped_.coded && longestLabel < kPiece && longestCluster < kPiece;
}

namespace {

// SpellCodes and its wide twin, one loop: inlined into each, so that the
// wide one's moves are compiled for the wide moves.
template <bool kWide>
[[gnu::always_inline]] inline char* SpellCodesWith(std::span<const uint32_t> codes,
                                                   std::span<const char> labelPieces,
                                                   std::span<const char> clusterPieces, char* p) {
  constexpr size_t kPiece = GeneTable::kPiece;
  static_assert(kPiece == 32, "a piece is one move of 32 bytes");
  for (const uint32_t code : codes) {
    const Entry entry = GeneTable::Decode(code);
    CheckRule(
        entry.label < labelPieces.size() / kPiece && entry.cluster < clusterPieces.size() / kPiece,
        "a code names a label and a cluster that have pieces");
    const char* const label = labelPieces.data() + size_t{entry.label} * kPiece;
    const char* const cluster = clusterPieces.data() + size_t{entry.cluster} * kPiece;
    const size_t labelSize = static_cast<unsigned char>(label[kPiece - 1]);
    const size_t clusterSize = static_cast<unsigned char>(cluster[kPiece - 1]);
    CheckRule(labelSize < kPiece && clusterSize < kPiece,
              "the entries spelled from their codes have texts that fit their pieces");
    // The bytes past each text are overwritten next, or are the room past
    // the row.
    if constexpr (kWide) {
      Move32Wide(p, label);
      p += labelSize;
      Move32Wide(p, cluster);
    } else {
      Move32(p, label);
      p += labelSize;
      Move32(p, cluster);
    }
    p += clusterSize;
  }
  return p;
}

}  // namespace

char* GeneTable::SpellCodes(std::span<const uint32_t> codes, std::span<const char> labelPieces,
                            std::span<const char> clusterPieces, char* p) {
  return SpellCodesWith<false>(codes, labelPieces, clusterPieces, p);
}

SEGMERGE_WIDE_MOVES char* GeneTable::SpellCodesWide(std::span<const uint32_t> codes,
                                                    std::span<const char> labelPieces,
                                                    std::span<const char> clusterPieces, char* p) {
  return SpellCodesWith<true>(codes, labelPieces, clusterPieces, p);
}

uint64_t GeneTable::ClustersSize(size_t gene) const {
  const auto [begin, end] = Refs(gene);
  if (begin == end) return 0;
  // Each entry with its "|", less the last "|".
  uint64_t size = 0;
  for (const uint32_t* ref = begin; ref != end; ++ref) {
    const Entry entry = EntryOf(*ref);
    const auto label = static_cast<unsigned char>(labelPieces_[entry.label * kPiece + kPiece - 1]);
    const auto cluster =
        static_cast<unsigned char>(clusterPieces_[entry.cluster * kPiece + kPiece - 1]);
    size = AddSizes(size, label != kLong ? label : labels_.Text(entry.label).size());
    size = AddSizes(size, cluster != kLong ? cluster : clusters_.Text(entry.cluster).size() + 1);
  }
  return size - 1;
}

template <typename EntryOfRef>
char* GeneTable::SpellEntries(const uint32_t* begin, const uint32_t* end, char* p,
                              EntryOfRef entryOf) const {
  // Each entry followed by "|", and the caller takes the last "|" back: rows
  // run to hundreds of kilobytes, built from entries of a dozen bytes each.
  const char* const labelPieces = labelPieces_.data();
  const char* const clusterPieces = clusterPieces_.data();
  for (const uint32_t* ref = begin; ref != end; ++ref) {
    const Entry entry = entryOf(*ref);
    const char* const label = labelPieces + size_t{entry.label} * kPiece;
    const char* const cluster = clusterPieces + size_t{entry.cluster} * kPiece;
    const auto labelSize = static_cast<unsigned char>(label[kPiece - 1]);
    const auto clusterSize = static_cast<unsigned char>(cluster[kPiece - 1]);
    // A size that fits is below kPiece, so the two sizes together are kLong
    // only when one of them is.
    static_assert(kPiece <= kLong && (kLong & (kPiece - 1)) == kPiece - 1);
    if ((labelSize | clusterSize) != kLong) [[likely]] {
      // The bytes past each text are overwritten next, or are the room past
      // the row.
      std::memcpy(p, label, kPiece);
      p += labelSize;
      std::memcpy(p, cluster, kPiece);
      p += clusterSize;
    } else {
      // Read again here, so that the common path keeps no entry for the call.
      p = SpellLong(entryOf(*ref), p);
    }
  }
  return p;
}

char* GeneTable::SpellLong(Entry entry, char* p) const {
  const std::string_view labelText = labels_.Text(entry.label);
  const std::string_view clusterText = clusters_.Text(entry.cluster);
  p = std::copy(labelText.begin(), labelText.end(), p);
  p = std::copy(clusterText.begin(), clusterText.end(), p);
  *p++ = '|';
  return p;
}

void GeneTable::SpellRow(uint32_t gene, char* const row, Row& spelled) const {
  const PaddedText name = Name(gene);
  char* p = CopyPadded(name, row);
  *p++ = '\t';
  const int64_t count = Count(gene);
  p = std::to_chars(p, p + kCountDigits, count).ptr;
  *p++ = '\t';
  char* const list = p;
  const auto [begin, end] = Refs(gene);
  if (begin != end) {
    if (shortCodes_) {
      const std::span<const uint32_t> codes(begin, end);
      p = wideMoves_ ? SpellCodesWide(codes, labelPieces_, clusterPieces_, p)
                     : SpellCodes(codes, labelPieces_, clusterPieces_, p);
    } else if (grouped_.coded) {
      p = SpellEntries(begin, end, p, Decode);
    } else {
      p = SpellEntries(begin, end, p, [&](uint32_t id) { return entries_[id]; });
    }
    --p;  // the last entry's "|"
  }
  const std::string_view listed(list, static_cast<size_t>(p - list));
  *p++ = '\n';
  spelled = {{row, name.size()}, count, listed, {row, static_cast<size_t>(p - row)}};
}

GeneTable::Levels GeneTable::EntryLevels() const {
  Levels levels;
  // Which labels and clusters the entries use: a header line's cluster,
  // under a name that gets no row, is no level.
  std::vector<bool> labelUsed(labels_.size()), clusterUsed(clusters_.size());
  levels.genes.reserve(RowCount());
  for (const uint32_t gene : ByName()) {
    if (!HasRow(gene)) continue;
    levels.genes.emplace_back(Name(gene));
    const auto [begin, end] = Refs(gene);
    for (const uint32_t* ref = begin; ref != end; ++ref) {
      const Entry entry = EntryOf(*ref);
      labelUsed[entry.label] = true;
      clusterUsed[entry.cluster] = true;
    }
  }
  // Each file's "label:", less its ":", once for the first file that has it.
  std::unordered_map<std::string_view, uint32_t> codeOf;
  levels.labelOf.assign(labels_.size(), 0);
  for (uint32_t l = 0; l < labels_.size(); ++l) {
    if (!labelUsed[l]) continue;
    std::string_view label = labels_.Text(l);
    label.remove_suffix(1);
    const auto [at, added] = codeOf.try_emplace(label, static_cast<uint32_t>(levels.labels.size()));
    if (added) levels.labels.push_back(label);
    levels.labelOf[l] = at->second;
  }
  levels.clusterOf.assign(clusters_.size(), 0);
  for (uint32_t c = 0; c < clusters_.size(); ++c) {
    if (!clusterUsed[c]) continue;
    levels.clusterOf[c] = static_cast<uint32_t>(levels.clusters.size());
    levels.clusters.emplace_back(clusters_.Text(c));
  }
  return levels;
}

uint64_t GeneTable::EntryCount() const {
  uint64_t entries = 0;
  for (uint32_t gene = 0; gene < size(); ++gene) {
    if (HasRow(gene)) entries += names_.Count(gene);
  }
  return entries;
}

size_t GeneTable::RowCount() const {
  size_t rows = 0;
  for (uint32_t gene = 0; gene < size(); ++gene) rows += HasRow(gene);
  return rows;
}

}  // namespace segmerge
