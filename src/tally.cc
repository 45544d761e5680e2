#include "tally.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace segmerge {

GeneTally::GeneTally(uint32_t maxKeys) : names_(maxKeys), entries_(maxKeys) {}

void GeneTally::StartFile(std::string_view prefix) {
  filePrefix_.assign(prefix);
  fileClusters_.Clear();
  fileEntries_.clear();
  lastEntry_ = TextIndex::kNoId;
}

bool GeneTally::AddLines(std::span<const SegLine> lines) {
  // A file names genes from all over the names' index, so most lookups wait
  // on memory, twice: for the key's slot, then for the key it points at. The
  // slots of the whole batch are fetched first; then each line's key is
  // fetched a few lines before its lookup needs it.
  constexpr size_t kAhead = 8;
  nameHashes_.resize(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    nameHashes_[i] = TextIndex::Hash(lines[i].segName);
    names_.PrefetchSlot(nameHashes_[i]);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i + kAhead < lines.size()) names_.PrefetchRecord(nameHashes_[i + kAhead]);
    if (!Add(lines[i].segName, lines[i].cluster, nameHashes_[i])) return false;
  }
  return true;
}

bool GeneTally::Add(std::string_view segName, std::string_view cluster, uint64_t nameHash) {
  if (full_) return false;
  // Clustering tools write a cluster's genes together, so most lines repeat
  // the previous line's cluster label.
  if (lastEntry_ == TextIndex::kNoId || !TextIndex::SameText(cluster, lastCluster_)) {
    const uint32_t local = fileClusters_.Intern(cluster);
    if (local == fileEntries_.size()) {
      const uint32_t id = entries_.Append({filePrefix_, ":", cluster});
      if (id == TextIndex::kNoId) {
        full_ = true;
        return false;
      }
      fileEntries_.push_back(id);
    }
    lastCluster_.assign(cluster);
    lastEntry_ = fileEntries_[local];
  }
  const uint32_t gene = names_.Intern(segName, nameHash);
  if (gene == TextIndex::kNoId) {
    full_ = true;
    return false;
  }
  log_.Append(gene, lastEntry_);
  return true;
}

GeneTable GeneTally::Finish() && {
  GeneTable table;
  // Each gene's lines are placed after those of the genes before it, in
  // reading order: a stable counting sort, whose counts were kept as the
  // lines came.
  std::vector<uint64_t>& start = table.clusterStart_;
  start.resize(names_.size() + 1);
  start[0] = 0;
  for (size_t g = 0; g < names_.size(); ++g) {
    start[g + 1] = start[g] + names_.Count(static_cast<uint32_t>(g));
  }
  table.segClusters_ = LargeArray<uint32_t>(start.back());
  std::vector<uint64_t> next(start.begin(), start.end() - 1);
  std::move(log_).Scatter(next.data(), table.segClusters_.data());
  table.names_ = std::move(names_);
  table.entries_ = std::move(entries_);
  return table;
}

size_t GeneTable::ClustersSize(size_t gene) const {
  const uint32_t* const begin = segClusters_.data() + clusterStart_[gene];
  const uint32_t* const end = segClusters_.data() + clusterStart_[gene + 1];
  if (begin == end) return 0;
  size_t size = static_cast<size_t>(end - begin) - 1;  // the "|" between entries
  for (const uint32_t* id = begin; id != end; ++id) size += entries_.Text(*id).size();
  return size;
}

char* GeneTable::SpellClusters(size_t gene, char* p) const {
  const uint32_t* const begin = segClusters_.data() + clusterStart_[gene];
  const uint32_t* const end = segClusters_.data() + clusterStart_[gene + 1];
  if (begin == end) return p;
  // Each entry followed by "|", and the last "|" taken back: rows run to
  // hundreds of kilobytes, built from entries of a dozen bytes each.
  for (const uint32_t* id = begin; id != end; ++id) {
    const std::string_view text = entries_.Text(*id);
    if (text.size() <= TextIndex::kKeySlack) {
      // One fixed-size move; the bytes past the entry are overwritten next.
      std::memcpy(p, text.data(), TextIndex::kKeySlack);
    } else {
      std::memcpy(p, text.data(), text.size());
    }
    p += text.size();
    *p++ = '|';
  }
  return p - 1;
}

void GeneTable::AppendClusters(size_t gene, std::string& out) const {
  const size_t at = out.size();
  out.resize(at + ClustersSize(gene) + TextIndex::kKeySlack);
  out.resize(static_cast<size_t>(SpellClusters(gene, out.data() + at) - out.data()));
}

}  // namespace segmerge
