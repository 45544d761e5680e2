// The gene tally: for every gene name, how many lines named it and where.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_index.h"

namespace segmerge {

class GeneTally {
 public:
  // Lines added after this come from the file labelled `filePrefix`.
  void StartFile(std::string_view filePrefix);

  // Tallies one line of the current file: the gene's count goes up by one and
  // the entry filePrefix + ":" + cluster is appended to its cluster list.
  void Add(std::string_view segName, std::string_view cluster);

  // Genes are numbered 0 .. size()-1 in the order they were first seen.
  size_t size() const { return names.size(); }
  std::string_view Name(size_t gene) const { return names.Key(gene); }
  // The number of lines tallied under the gene.
  int64_t Count(size_t gene) const { return static_cast<int64_t>(segClusters[gene].size()); }
  // Appends the gene's cluster list to `out`: its entries, in the order their
  // lines were tallied, joined by "|".
  void AppendClusters(size_t gene, std::string& out) const;

 private:
  TextIndex names;
  // Each gene's cluster list, as the ids of its entries in `entries`, one per
  // line: a line costs eight bytes however long its entry, and the text is
  // spelled out only when the table is written.
  std::vector<std::vector<uint64_t>> segClusters;
  TextIndex entries;  // "label:cluster" texts

  // The current file: its label, and the entry id of each cluster label seen
  // in it so far, so that a line looks up its entry in a table of a few keys.
  std::string filePrefix;
  TextIndex fileClusters;
  std::vector<uint64_t> fileEntries;  // by fileClusters id
  std::string entry;                  // scratch for forming a new entry
};

}  // namespace segmerge
