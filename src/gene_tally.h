// The gene tally: the lines of the SEG files counted under their genes as
// they are read, each logged with its entry, until Finish() groups them into
// the finished table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "gene_table.h"
#include "grow_array.h"
#include "line_log.h"
#include "line_scan.h"
#include "padded_text.h"
#include "text_index.h"

namespace segmerge {

class GeneTally final : public LineTaker {
 public:
  // A tally of at most `maxTexts` distinct gene names and as many distinct
  // entries, whose indexes hash under `hashKey`: one key for the run.
  explicit GeneTally(uint32_t maxTexts = TextIndex::kMaxTexts,
                     const HashKey& hashKey = HashKey::ForRun());

  // Lines added after this come from the file labelled `filePrefix`.
  void StartFile(std::string_view filePrefix) override;

  // Tallies one line of the current file: the gene's count goes up by one and
  // the entry filePrefix + ":" + cluster is appended to its cluster list.
  // Returns false, tallying nothing, when the line would take the tally past
  // its number of names or entries.
  [[nodiscard]] bool Add(std::string_view segName, std::string_view cluster) override;

  // Tallies the lines in order, as Add() does one by one, but faster: their
  // lookups overlap their waits for memory, and their fields are compared in
  // words. Returns false at the first line that would take the tally past
  // its size, with the lines before it tallied.
  [[nodiscard]] bool AddLines(std::span<const SegLine> lines) override;

  // Groups every line under its gene, keeping reading order within a gene.
  GeneTable Finish() &&;

 private:
  // Takes the lines from here on as a stretch of `cluster`, with its entry in
  // the current file; false when the tally has no room for it.
  bool StartStretch(PaddedText cluster);
  // Counts a line of a name that its candidate did not hold, and returns the
  // name's id; kNoId when the tally has no room for it.
  uint32_t AddName(const SegLine& line);
  // The id of `cluster`, whose head is `head` and the head's hash `headHash`,
  // from the clusters' index, added if it is new, and made known by its head;
  // kNoId when the tally has no room for it.
  uint32_t InternCluster(PaddedText cluster, const TextHead& head, uint64_t headHash);

  // Finish's steps: the genes ordered by name, and every line's entry placed
  // under its gene in that order.
  std::vector<uint32_t> GenesByName() const;
  GroupedLines GroupLines(std::vector<uint32_t> byName);
  // GroupLines' placing of the lines, with places of type `Place`, wide
  // enough for every line's; `next` is left holding where each gene's lines
  // end.
  template <typename Place>
  void PlaceLines(const std::vector<uint32_t>& byName, GroupedLines& grouped,
                  const uint32_t* valueOf, GrowArray<Place>& next);

  TextIndex names_;
  TextList labels_;     // "label:" of each file, in reading order
  TextIndex clusters_;  // every distinct cluster
  // The known clusters: ids of clusters of up to kHeadBytes bytes, by the top
  // bits of their heads' hashes. A few dozen clusters recur in file after
  // file, in stretches of a few lines in small files, and a stretch's cluster
  // is found here in a few word compares, where the clusters' index would
  // take a whole lookup. A known cluster gives way to another whose hash
  // takes its place.
  struct KnownCluster {
    TextHead head = {0, 0, 1};  // a head that no text has: bytes past its size
    uint32_t id = TextIndex::kNoId;
  };
  static constexpr int kKnownClusterBits = 8;  // 256 clusters, a few cache lines
  std::vector<KnownCluster> knownClusters_;
  GrowArray<Entry> entries_;  // one for each cluster of each file
  uint32_t maxEntries_;
  LineLog log_;

  // The current file's label, and for each cluster, by its id in clusters_,
  // its entry in the file that last had it: the entry is this file's when
  // that file is this one.
  struct FileEntry {
    uint32_t label = TextIndex::kNoId;
    uint32_t entry = 0;
  };
  uint32_t label_ = TextIndex::kNoId;
  std::vector<FileEntry> entryOf_;
  std::vector<uint32_t> candidates_;  // scratch for AddLines
  PaddedBuffer padded_;               // scratch for Add: its fields
  // The current stretch's cluster, as clusters_ keeps it (unchanged until
  // the next new cluster), and its entry, if the file has had a line.
  PaddedText lastCluster_;
  uint32_t lastEntry_ = TextIndex::kNoId;
  bool full_ = false;  // once a line did not fit, no later line is taken
};

}  // namespace segmerge
