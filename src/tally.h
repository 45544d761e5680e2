// The gene tally: for every gene name, how many lines named it and where.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_index.h"

namespace segmerge {

class GeneTable;

// Gathers lines as they are read. Finish() turns it into the GeneTable that
// the report is written from.
class GeneTally {
 public:
  // A tally of at most `maxKeys` distinct gene names and as many distinct
  // "label:cluster" entries.
  explicit GeneTally(uint32_t maxKeys = TextIndex::kMaxKeys);

  // Lines added after this come from the file labelled `filePrefix`.
  void StartFile(std::string_view filePrefix);

  // Tallies one line of the current file: the gene's count goes up by one and
  // the entry filePrefix + ":" + cluster is appended to its cluster list.
  // Returns false, tallying nothing, when the line would take the tally past
  // its number of names or entries.
  [[nodiscard]] bool Add(std::string_view segName, std::string_view cluster);

  // Groups every line under its gene, keeping reading order within a gene.
  GeneTable Finish() &&;

 private:
  // One tallied line. Lines are logged in reading order and grouped by gene
  // only at the end: while reading, each line costs one sequential write of
  // eight bytes, whatever its gene and however long its entry.
  struct Line {
    uint32_t gene;   // id in names
    uint32_t entry;  // id in entries
  };
  static constexpr size_t kChunkLines = size_t{1} << 16;

  TextIndex names;
  TextIndex entries;  // "label:cluster" texts
  // Fixed-size chunks, so that the log grows without copying.
  std::vector<std::vector<Line>> log;

  // The current file: its label, and the entry id of each cluster label seen
  // in it so far, so that a line looks up its entry in a table of a few keys.
  std::string filePrefix;
  TextIndex fileClusters;
  std::vector<uint32_t> fileEntries;  // by fileClusters id
  std::string entry;                  // scratch for forming a new entry
  // The previous line's cluster label and entry, if the file has had a line.
  std::string lastCluster;
  uint32_t lastEntry = TextIndex::kNoId;
  bool full = false;  // once a line did not fit, no later line is taken
};

// Every gene with its count and its cluster list, read out for the report.
class GeneTable {
 public:
  // Genes are numbered 0 .. size()-1 in the order they were first seen.
  size_t size() const { return names.size(); }
  std::string_view Name(size_t gene) const { return names.Key(static_cast<uint32_t>(gene)); }
  // The number of lines tallied under the gene.
  int64_t Count(size_t gene) const {
    return static_cast<int64_t>(clusterStart[gene + 1] - clusterStart[gene]);
  }
  // Appends the gene's cluster list to `out`: its entries, in the order their
  // lines were tallied, joined by "|".
  void AppendClusters(size_t gene, std::string& out) const;

 private:
  friend class GeneTally;
  static constexpr size_t kShortEntry = 16;

  TextIndex names;
  // Each entry's "label:cluster" text, by entry id: where it stands in
  // entryArena, which ends in kShortEntry spare bytes.
  struct EntryRef {
    uint64_t at;
    uint64_t size;
  };
  std::vector<EntryRef> entryText;
  std::string entryArena;
  // The entry ids of gene g's lines are segClusters[clusterStart[g] ..
  // clusterStart[g + 1]).
  std::vector<uint32_t> segClusters;
  std::vector<uint64_t> clusterStart;
};

}  // namespace segmerge
