// The finished table and its rows: every gene with its count and the
// entries of its lines, grouped under it; the "GENE" rule, each gene's row,
// sized and spelled in one call, and the one walk over the rows.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "grow_array.h"
#include "large_array.h"
#include "out_of_memory.h"
#include "padded_text.h"
#include "simd.h"
#include "table_row.h"
#include "text_index.h"

namespace segmerge {

// A "label:cluster" entry, as its two parts. Rows are spelled from a few
// thousand labels and a few dozen clusters, which stay in the cache, instead
// of from a text for every entry.
struct Entry {
  uint32_t label;    // in the tally's labels
  uint32_t cluster;  // in the tally's clusters
};

// Every line's entry, grouped under its gene, as the tally hands them over.
struct GroupedLines {
  // Every gene, in ascending byte order of name, a name before any longer
  // name that it begins.
  std::vector<uint32_t> byName;
  // The refs of every line, each gene's in reading order after those of the
  // genes before it by name. A ref names a line's entry: by its code
  // (GeneTable::Code) when `coded`, else by its entry id.
  LargeArray<uint32_t> refs;
  bool coded = false;
  // Where each gene's refs end, by gene; they begin as many refs before as
  // the gene has lines. In 32 bits while every line's place fits them, and
  // in 64 past that: one of the two is empty, which the table checks as it
  // takes them.
  GrowArray<uint32_t> ends;
  GrowArray<uint64_t> wideEnds;
  uint64_t End(size_t gene) const { return wideEnds.empty() ? ends[gene] : wideEnds[gene]; }
  void FetchEnd(size_t gene) const {
    Prefetch(wideEnds.empty() ? static_cast<const void*>(&ends[gene]) : &wideEnds[gene]);
  }
};

// Memory for one row at a time, kept from one row to the next: never filled
// in advance, as a string would be before each row is spelled.
class RowBuffer {
 public:
  // At least `bytes` bytes; what the buffer held is gone. Inline: a row is
  // often a few entries.
  char* Room(size_t bytes) {
    if (bytes > capacity_) [[unlikely]]
      Grow(bytes);
    return bytes_.get();
  }
  char* data() { return bytes_.get(); }
  size_t capacity() const { return capacity_; }

 private:
  void Grow(size_t bytes);
  std::unique_ptr<char[]> bytes_;
  size_t capacity_ = 0;
};

class GeneTable {
 public:
  GeneTable(TextIndex names, TextList labels, TextIndex clusters, GrowArray<Entry> entries,
            GroupedLines grouped);

  // When there are few enough labels and clusters, a line's ref is its
  // entry's code, so that a row reads no entry from memory. A code is 32
  // bits: 12 for the cluster, as clusterings give dozens to hundreds of
  // clusters, and 20 for the file's label, a million files.
  static constexpr int kClusterBits = 12;
  static bool Codable(size_t labels, size_t clusters) {
    return labels <= (size_t{1} << (32 - kClusterBits)) && clusters <= (size_t{1} << kClusterBits);
  }
  static uint32_t Code(Entry entry) { return entry.label << kClusterBits | entry.cluster; }
  static Entry Decode(uint32_t code) {
    return {code >> kClusterBits, code & ((1u << kClusterBits) - 1)};
  }

  // Genes are numbered 0 .. size()-1 in the order they were first seen.
  size_t size() const { return names_.size(); }
  // Every gene, in ascending byte order of name, a name before any longer
  // name that it begins. The genes' lines lie in this order in memory, so
  // that rows spelled in it read them in one sweep.
  std::span<const uint32_t> ByName() const { return grouped_.byName; }
  PaddedText Name(size_t gene) const { return names_.Text(static_cast<uint32_t>(gene)); }
  // The number of lines tallied under the gene.
  int64_t Count(size_t gene) const {
    return static_cast<int64_t>(names_.Count(static_cast<uint32_t>(gene)));
  }

  // Whether the gene gets a row: its name does not contain "GENE".
  bool HasRow(uint32_t gene) const { return !ContainsPadded(Name(gene), "GENE"); }
  // The genes that get a row.
  size_t RowCount() const;

  // The table unfolded: one entry for each line of a gene that has a row,
  // in the rows' order, each gene's in the order of its cluster list, as
  // codes into the texts that the entries use. A gene's code is its row's
  // index among the rows; a label's, its index among the distinct labels in
  // file order (two files may share a label); a cluster's, its index among
  // the clusters in the order first seen.
  enum class Column { kGene, kLabel, kCluster };
  struct Levels {
    std::vector<std::string_view> genes, labels, clusters;
    std::vector<uint32_t> labelOf;    // each file's label's code
    std::vector<uint32_t> clusterOf;  // each cluster id's code
  };
  Levels EntryLevels() const;
  // The lines of the genes that have a row.
  uint64_t EntryCount() const;
  // Writes `column`'s code plus `base` of every entry, in order, at `out`.
  template <typename Int>
  void EntryCodes(Column column, const Levels& levels, Int base, Int* out) const;

  // The gene's row: "name\tcount\tclusters\n", where the cluster list is its
  // entries, in the order their lines were tallied, joined by "|". Spelled
  // at `at`, which has RowRoom(gene) bytes, and told in `row`.
  void SpellRow(uint32_t gene, char* at, Row& row) const;
  // The room that the gene's row takes to spell, reckoned as a size from
  // the input: by a bound, unless the bound would ask for much more memory
  // than the longest rows take, then by the clusters' exact size; and the
  // room past the row that the fixed-size moves of the name and the pieces
  // take.
  uint64_t RowRoom(uint32_t gene) const {
    uint64_t clusters = ClustersBound(gene);
    if (clusters > kBoundedRow) [[unlikely]]
      clusters = ClustersSize(gene);
    return AddSizes(clusters, Name(gene).size() + kRowExtra + kSlack);
  }
  // The same into `buffer`, which it makes large enough. A row that no
  // memory can hold throws std::bad_alloc.
  void SpellRow(uint32_t gene, RowBuffer& buffer, Row& row) const {
    SpellRow(gene, buffer.Room(MemorySize(RowRoom(gene))), row);
  }

  // Each label's "label:" and each cluster's "cluster|" in a piece of kPiece
  // bytes: the text, then its size in the last byte, or kLong when it does
  // not fit. A row copies each half of an entry in one move of kPiece bytes
  // from an address it computes, with no pointer to follow, and so keeps a
  // padded text's slack of room past its end.
  static constexpr size_t kPiece = 32;
  static constexpr unsigned char kLong = 0xFF;
  static_assert(kPiece <= kSlack, "a row leaves room for one piece past its end");
  // The entries of `codes`, each followed by "|", at `p`, where every label
  // and cluster that the codes name has a piece among `labelPieces` and
  // `clusterPieces` and fits it (checked): each piece moved whole
  // from the code, with no test for a long one; returns where they end. The
  // run's most entries take this path. SpellCodesWide is its twin for the
  // processors whose moves of 32 bytes are one instruction (WideMoves()).
  static char* SpellCodes(std::span<const uint32_t> codes, std::span<const char> labelPieces,
                          std::span<const char> clusterPieces, char* p);
  SEGMERGE_WIDE_MOVES static char* SpellCodesWide(std::span<const uint32_t> codes,
                                                  std::span<const char> labelPieces,
                                                  std::span<const char> clusterPieces, char* p);

 private:
  friend class RowCursor;
  // The most characters of a count, a signed 64-bit number: 19 digits and a
  // sign; and what a row holds beside its name and its clusters: two tabs,
  // the count and LF.
  static constexpr size_t kCountDigits = std::numeric_limits<int64_t>::digits10 + 2;
  static constexpr size_t kRowExtra = 2 + kCountDigits + 1;
  // Rows whose bound passes this are sized exactly: a bound of a row of tens
  // of thousands of entries may be many times its size.
  static constexpr uint64_t kBoundedRow = uint64_t{1} << 20;
  void MakePieces();

  // The refs of the gene's lines, [first, second).
  std::pair<const uint32_t*, const uint32_t*> Refs(size_t gene) const {
    const uint32_t* const end = grouped_.refs.data() + grouped_.End(gene);
    return {end - names_.Count(static_cast<uint32_t>(gene)), end};
  }
  Entry EntryOf(uint32_t ref) const { return grouped_.coded ? Decode(ref) : entries_[ref]; }
  // The cluster list's size, and a bound on it that costs nothing to reckon:
  // the count times the longest entry.
  uint64_t ClustersSize(size_t gene) const;
  uint64_t ClustersBound(size_t gene) const {
    return MulSizes(static_cast<uint64_t>(Count(gene)), longestEntry_);
  }
  // Spells the entries of the refs [begin, end), each followed by "|", at
  // `p`; `entryOf` reads an entry from its ref.
  template <typename EntryOfRef>
  char* SpellEntries(const uint32_t* begin, const uint32_t* end, char* p, EntryOfRef entryOf) const;
  // One entry, with its "|", whose label or cluster is too long for a piece.
  char* SpellLong(Entry entry, char* p) const;

  TextIndex names_;
  TextList labels_;
  TextIndex clusters_;
  GrowArray<Entry> entries_;  // by entry id; empty when the refs are codes
  GroupedLines grouped_;
  std::vector<char> labelPieces_;
  std::vector<char> clusterPieces_;
  size_t longestEntry_ = 0;  // the longest "label:" and "cluster|" together
  // Whether the refs are codes and every label and cluster fits its piece,
  // so that rows take SpellCodes; and whether they take its wide twin.
  bool shortCodes_ = false;
  bool wideMoves_ = WideMoves();
};

template <typename Int>
void GeneTable::EntryCodes(Column column, const Levels& levels, Int base, Int* out) const {
  Int row = base;
  for (const uint32_t gene : ByName()) {
    if (!HasRow(gene)) continue;
    const auto [begin, end] = Refs(gene);
    switch (column) {
      case Column::kGene:
        out = std::fill_n(out, end - begin, row);
        break;
      case Column::kLabel:
        for (const uint32_t* ref = begin; ref != end; ++ref) {
          *out++ = static_cast<Int>(levels.labelOf[EntryOf(*ref).label] + base);
        }
        break;
      case Column::kCluster:
        for (const uint32_t* ref = begin; ref != end; ++ref) {
          *out++ = static_cast<Int>(levels.clusterOf[EntryOf(*ref).cluster] + base);
        }
        break;
    }
    ++row;
  }
}

// The rows of a table in ByName's order, a batch at a time: the one walk
// over them. Rows go in name order, which reads each gene's name, count and
// end from all over memory: each row's record and end are fetched some rows
// ahead, its name once its start has come. A row of a few hundred entries
// takes about as long as a wait for memory. The rows of a batch are spelled
// one after another into one buffer, so that a caller across the library's
// face pays for its call once a batch, not once a row.
class RowCursor {
 public:
  // The most rows of a batch, and the room that the buffer starts with.
  static constexpr size_t kBatchRows = 64;
  static constexpr size_t kBatchBytes = size_t{64} << 10;

  explicit RowCursor(const GeneTable& table) : table_(&table) {}

  // The next rows, as views into the cursor's own buffer, valid until the
  // next call; none after the last. A row that no memory can hold throws
  // std::bad_alloc when it would start a batch, so that no row before it
  // is lost; the cursor then goes on with the rows after it.
  std::span<const Row> NextRows() {
    constexpr size_t kFetchRecordAhead = 8;
    constexpr size_t kFetchNameAhead = 4;
    const std::span<const uint32_t> byName = table_->ByName();
    const size_t genes = byName.size();
    size_t rows = 0, used = 0;
    while (next_ < genes && rows < kBatchRows) {
      const size_t i = next_;
      if (i + kFetchRecordAhead < genes) {
        const uint32_t ahead = byName[i + kFetchRecordAhead];
        table_->names_.FetchRecord(ahead);
        table_->grouped_.FetchEnd(ahead);
      }
      if (i + kFetchNameAhead < genes) table_->names_.FetchText(byName[i + kFetchNameAhead]);
      const uint32_t gene = byName[i];
      if (!table_->HasRow(gene)) {
        ++next_;
        continue;
      }
      const uint64_t room = table_->RowRoom(gene);
      if (room > buffer_.capacity() - used) {
        if (rows != 0) break;  // the row starts the next batch
        buffer_.Room(MemorySize(std::max<uint64_t>(room, kBatchBytes)));
      }
      // A row is written from its start on, over the slack of the one before.
      table_->SpellRow(gene, buffer_.data() + used, batch_[rows]);
      used += batch_[rows].line.size();
      ++rows;
      ++next_;
    }
    return {batch_.data(), rows};
  }
  // One row at a time, over the batches, for callers within the library.
  const Row* Next() {
    if (at_ == taken_.size()) {
      taken_ = NextRows();
      at_ = 0;
      if (taken_.empty()) return nullptr;
    }
    return &taken_[at_++];
  }

 private:
  const GeneTable* table_;
  size_t next_ = 0;
  RowBuffer buffer_;
  std::array<Row, kBatchRows> batch_;
  std::span<const Row> taken_;  // Next's batch, and how far it has come
  size_t at_ = 0;
};

}  // namespace segmerge
