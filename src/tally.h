// The gene tally: for every gene name, how many lines named it and where.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grow_array.h"
#include "large_array.h"
#include "line_log.h"
#include "line_scan.h"
#include "out_of_memory.h"
#include "text_index.h"

namespace segmerge {

class GeneTable;

// A "label:cluster" entry, as its two parts: the file's "label:" and the
// cluster label. Rows are spelled from a few thousand labels and a few dozen
// cluster labels, which stay in the cache, instead of from a text for every
// entry.
struct Entry {
  uint32_t label;    // in the tally's labels
  uint32_t cluster;  // in the tally's cluster labels
};

// Gathers lines as they are read. Finish() turns it into the GeneTable that
// the report is written from.
class GeneTally {
 public:
  // A tally of at most `maxKeys` distinct gene names and as many distinct
  // "label:cluster" entries, whose indexes hash under `hashKey`: one key for
  // the run.
  explicit GeneTally(uint32_t maxKeys = TextIndex::kMaxKeys,
                     const HashKey& hashKey = HashKey::ForRun());

  // Lines added after this come from the file labelled `filePrefix`.
  void StartFile(std::string_view filePrefix);

  // Tallies one line of the current file: the gene's count goes up by one and
  // the entry filePrefix + ":" + cluster is appended to its cluster list.
  // Returns false, tallying nothing, when the line would take the tally past
  // its number of names or entries.
  [[nodiscard]] bool Add(std::string_view segName, std::string_view cluster);

  // Tallies the lines in order, as Add() does one by one, but faster: their
  // lookups overlap their waits for memory, and their fields are compared in
  // words. Each field must be followed by kScanSlack readable bytes, as
  // ScanLines leaves them. Returns false at the first line that would take
  // the tally past its size, with the lines before it tallied.
  [[nodiscard]] bool AddLines(std::span<const SegLine> lines);

  // Groups every line under its gene, keeping reading order within a gene.
  GeneTable Finish() &&;

 private:
  // Takes the lines from here on as the run of `cluster`, with its entry in
  // the current file; false when the tally has no room for it. `cluster` is
  // a line's field, followed by kScanSlack readable bytes.
  bool StartRun(std::string_view cluster);
  // Counts a line of a name that its candidate did not hold, and returns the
  // name's id; kNoId when the tally has no room for it.
  uint32_t AddName(const SegLine& line);
  // The id of the cluster label `cluster`, a line's field, from the labels'
  // index, added if it is new, and made known by its head; kNoId when the
  // tally has no room for it.
  uint32_t InternCluster(std::string_view cluster);
  static size_t KnownSlot(const KeyHead& head);

  TextIndex names_;
  TextList labels_;     // "label:" of each file, in reading order
  TextIndex clusters_;  // every distinct cluster label
  // The ids of cluster labels of up to kKeyHeadBytes bytes, by a hash of
  // their heads: a few dozen labels recur in file after file, in runs of a
  // few lines in small files, and a run's label is found here in a few word
  // compares, where the labels' index would take a whole lookup. An entry is
  // replaced when another label takes its place.
  struct KnownCluster {
    KeyHead head = {0, 0, 1};  // a head that no text has: bytes past its size
    uint32_t part = TextIndex::kNoId;
  };
  static constexpr int kKnownClusterBits = 8;
  std::vector<KnownCluster> knownClusters_;
  GrowArray<Entry> entries_;  // one for each cluster label of each file
  uint32_t maxEntries_;
  LineLog log_;

  // The current file's label, and for each cluster label, by its id in
  // clusters_, its entry in the file that last had it: the entry is this
  // file's when that file is this one.
  struct FileEntry {
    uint32_t label = TextIndex::kNoId;
    uint32_t entry = 0;
  };
  uint32_t label_ = TextIndex::kNoId;
  std::vector<FileEntry> entryOf_;
  std::vector<uint32_t> candidates_;  // scratch for AddLines
  std::string padded_;                // scratch for Add: its fields and their slack
  // The previous line's cluster label, as clusters_ keeps it with its slack
  // (unchanged until the next new label), and its entry, if the file has had
  // a line. Before any line, an empty label with slack of its own.
  std::string_view lastCluster_ = {kNoCluster, 0};
  static constexpr char kNoCluster[kScanSlack] = {};
  uint32_t lastEntry_ = TextIndex::kNoId;
  bool full_ = false;  // once a line did not fit, no later line is taken
};

// Every gene with its count and its cluster list, read out for the report.
class GeneTable {
 public:
  // Genes are numbered 0 .. size()-1 in the order they were first seen.
  size_t size() const { return names_.size(); }
  // Every gene, in ascending byte order of name, a name before any longer
  // name that it begins. The genes' lines lie in this order in memory, so
  // that rows spelled in it read them in one sweep.
  std::span<const uint32_t> ByName() const { return byName_; }
  std::string_view Name(size_t gene) const { return names_.Key(static_cast<uint32_t>(gene)); }
  // The number of lines tallied under the gene.
  int64_t Count(size_t gene) const {
    const uint32_t rank = rankOf_[gene];
    return static_cast<int64_t>(clusterStart_[rank + 1] - clusterStart_[rank]);
  }
  // The gene's cluster list: its entries, in the order their lines were
  // tallied, joined by "|". SpellClusters writes its ClustersSize() bytes at
  // `out`, which must have room for TextIndex::kKeySlack bytes more, and
  // returns where they end; AppendClusters appends them to a string. A list
  // may pass 4 GiB, so its sizes are reckoned as sizes from the input
  // (AddSizes), never in a 32-bit host's size_t.
  uint64_t ClustersSize(size_t gene) const;
  // A bound on ClustersSize(gene) that costs nothing to reckon: the count
  // times the longest entry.
  uint64_t ClustersBound(size_t gene) const {
    return MulSizes(static_cast<uint64_t>(Count(gene)), longestEntry_);
  }
  char* SpellClusters(size_t gene, char* out) const;
  void AppendClusters(size_t gene, std::string& out) const;

 private:
  friend class GeneTally;
  // Fills the slots from labels_ and clusters_.
  void MakeSlots();

  TextIndex names_;
  TextList labels_;
  TextIndex clusters_;
  GrowArray<Entry> entries_;  // by entry id
  // When there are few enough labels and cluster labels, a line's place in
  // segClusters_ holds its entry itself, as label << kClusterBits | cluster,
  // not its entry id: a row then reads no entry from memory.
  static constexpr int kClusterBits = 12;
  static constexpr size_t kCodedLabels = size_t{1} << (32 - kClusterBits);
  bool coded_ = false;
  static Entry Decode(uint32_t placed) {
    return {placed >> kClusterBits, placed & ((1u << kClusterBits) - 1)};
  }
  // Spells the entries of [begin, end), each followed by "|", at `p`;
  // `entryOf` reads an entry from its place.
  template <typename EntryOf>
  char* SpellEntries(const uint32_t* begin, const uint32_t* end, char* p, EntryOf entryOf) const;
  // One entry, with its "|", whose label or cluster label is too long for a slot.
  char* SpellLong(Entry entry, char* p) const;
  // Each label's "label:" and each cluster label's "cluster|" in a slot of
  // kSlot bytes: the text, then its size in the last byte, or kLong when it
  // does not fit. A row copies each part of an entry in one fixed-size move
  // from an address it computes, with no pointer to follow.
  static constexpr size_t kSlot = 32;
  static constexpr unsigned char kLong = 0xFF;
  static_assert(kSlot <= TextIndex::kKeySlack, "a row leaves room for one slot past its end");
  std::vector<char> labelSlots_;
  std::vector<char> clusterSlots_;
  size_t longestEntry_ = 0;  // the longest "label:" and "cluster|" together
  // The genes by name, and each gene's place in that order, its rank. The
  // entries of the lines of the gene of rank r are segClusters_[
  // clusterStart_[r] .. clusterStart_[r + 1]).
  std::vector<uint32_t> byName_;
  GrowArray<uint32_t> rankOf_;
  LargeArray<uint32_t> segClusters_;
  GrowArray<uint64_t> clusterStart_;
  // The entries of the gene's lines, [first, second).
  std::pair<const uint32_t*, const uint32_t*> Entries(size_t gene) const {
    const uint32_t rank = rankOf_[gene];
    return {segClusters_.data() + clusterStart_[rank],
            segClusters_.data() + clusterStart_[rank + 1]};
  }
};

// Rows are spelled inline in the report's loop over the genes: most rows are
// a few entries, which cost less than a call.
template <typename EntryOf>
inline char* GeneTable::SpellEntries(const uint32_t* begin, const uint32_t* end, char* p,
                                     EntryOf entryOf) const {
  // Each entry followed by "|", and the caller takes the last "|" back: rows
  // run to hundreds of kilobytes, built from entries of a dozen bytes each.
  const char* const labelSlots = labelSlots_.data();
  const char* const clusterSlots = clusterSlots_.data();
  for (const uint32_t* placed = begin; placed != end; ++placed) {
    const Entry entry = entryOf(*placed);
    const char* const label = labelSlots + size_t{entry.label} * kSlot;
    const char* const cluster = clusterSlots + size_t{entry.cluster} * kSlot;
    const auto labelSize = static_cast<unsigned char>(label[kSlot - 1]);
    const auto clusterSize = static_cast<unsigned char>(cluster[kSlot - 1]);
    // A size that fits is below kSlot, so the two sizes together are kLong
    // only when one of them is.
    static_assert(kSlot <= kLong && (kLong & (kSlot - 1)) == kSlot - 1);
    if ((labelSize | clusterSize) != kLong) [[likely]] {
      // The bytes past each text are overwritten next, or are the slack.
      std::memcpy(p, label, kSlot);
      p += labelSize;
      std::memcpy(p, cluster, kSlot);
      p += clusterSize;
    } else {
      p = SpellLong(entryOf(*placed), p);
    }
  }
  return p;
}

inline char* GeneTable::SpellClusters(size_t gene, char* p) const {
  const auto [begin, end] = Entries(gene);
  if (begin == end) return p;
  if (coded_)
    return SpellEntries(begin, end, p, [](uint32_t placed) { return Decode(placed); }) - 1;
  return SpellEntries(begin, end, p, [&](uint32_t placed) { return entries_[placed]; }) - 1;
}

}  // namespace segmerge
