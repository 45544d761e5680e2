#include "tally.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace segmerge {

GeneTally::GeneTally(uint32_t maxKeys) : names(maxKeys), entries(maxKeys) {}

void GeneTally::StartFile(std::string_view prefix) {
  filePrefix.assign(prefix);
  fileClusters.Clear();
  fileEntries.clear();
  lastEntry = TextIndex::kNoId;
}

bool GeneTally::AddLines(std::span<const SegLine> lines) {
  // A file names genes from all over the names' index, so most lookups wait
  // on memory, twice: for the key's slot, then for the key it points at. The
  // slots of the whole batch are fetched first; then each line's key is
  // fetched a few lines before its lookup needs it.
  constexpr size_t kAhead = 8;
  nameHashes.resize(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    nameHashes[i] = TextIndex::Hash(lines[i].segName);
    names.PrefetchSlot(nameHashes[i]);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i + kAhead < lines.size()) names.PrefetchRecord(nameHashes[i + kAhead]);
    if (!Add(lines[i].segName, lines[i].cluster, nameHashes[i])) return false;
  }
  return true;
}

bool GeneTally::Add(std::string_view segName, std::string_view cluster, uint64_t nameHash) {
  if (full) return false;
  // Clustering tools write a cluster's genes together, so most lines repeat
  // the previous line's cluster label.
  if (lastEntry == TextIndex::kNoId || !TextIndex::SameText(cluster, lastCluster)) {
    const uint32_t local = fileClusters.Intern(cluster);
    if (local == fileEntries.size()) {
      const uint32_t id = entries.Append({filePrefix, ":", cluster});
      if (id == TextIndex::kNoId) return !(full = true);
      fileEntries.push_back(id);
    }
    lastCluster.assign(cluster);
    lastEntry = fileEntries[local];
  }
  const uint32_t gene = names.Intern(segName, nameHash);
  if (gene == TextIndex::kNoId) return !(full = true);
  if (gene == counts.size()) counts.push_back(0);
  ++counts[gene];
  Log(gene, lastEntry);
  return true;
}

template <typename Word>
void GeneTally::NewLogChunk(std::vector<LogChunk<Word>>& chunks) {
  // Chunks start small, for the many runs over a few files, and grow to a
  // huge page.
  constexpr size_t kFirstWords = (size_t{64} << 10) / sizeof(Word);  // 64 KiB, doubling to 2 MiB
  chunks.push_back({LargeArray<Word>(kFirstWords << std::min<size_t>(chunks.size(), 5)), 0});
}

template <typename Word>
void GeneTally::Scatter(std::vector<LogChunk<Word>>& chunks, uint32_t& entryId, uint64_t* next,
                        uint32_t* segClusters) {
  constexpr Word kMark = static_cast<Word>(~Word{0});
  for (LogChunk<Word>& chunk : chunks) {
    const Word* const words = chunk.words.data();
    for (size_t i = 0; i < chunk.used; ++i) {
      if (words[i] == kMark) {
        entryId = 0;
        for (size_t half = 0; half < sizeof(uint32_t) / sizeof(Word); ++half) {
          entryId |= static_cast<uint32_t>(words[++i]) << (8 * sizeof(Word) * half);
        }
      } else {
        segClusters[next[words[i]]++] = entryId;
      }
    }
    chunk = LogChunk<Word>{};  // hand the memory back as we go
  }
}

GeneTable GeneTally::Finish() && {
  GeneTable table;
  // Each gene's lines are placed after those of the genes before it, in
  // reading order: a stable counting sort, whose counts were kept as the
  // lines came.
  std::vector<uint64_t>& start = table.clusterStart;
  start.resize(names.size() + 1);
  start[0] = 0;
  for (size_t g = 0; g < counts.size(); ++g) start[g + 1] = start[g] + counts[g];
  table.segClusters = LargeArray<uint32_t>(start.back());
  std::vector<uint64_t>& next = counts;  // no longer needed as counts
  std::copy(start.begin(), start.end() - 1, next.begin());
  uint32_t entryId = 0;  // a run may go on from one chunk into the next
  Scatter(narrowLog, entryId, next.data(), table.segClusters.data());
  Scatter(wideLog, entryId, next.data(), table.segClusters.data());
  table.names = std::move(names);
  table.entries = std::move(entries);
  return table;
}

size_t GeneTable::ClustersSize(size_t gene) const {
  const uint32_t* const begin = segClusters.data() + clusterStart[gene];
  const uint32_t* const end = segClusters.data() + clusterStart[gene + 1];
  if (begin == end) return 0;
  size_t size = static_cast<size_t>(end - begin) - 1;  // the "|" between entries
  for (const uint32_t* id = begin; id != end; ++id) size += entries.Text(*id).size();
  return size;
}

char* GeneTable::SpellClusters(size_t gene, char* p) const {
  const uint32_t* const begin = segClusters.data() + clusterStart[gene];
  const uint32_t* const end = segClusters.data() + clusterStart[gene + 1];
  if (begin == end) return p;
  // Each entry followed by "|", and the last "|" taken back: rows run to
  // hundreds of kilobytes, built from entries of a dozen bytes each.
  for (const uint32_t* id = begin; id != end; ++id) {
    const std::string_view text = entries.Text(*id);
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
