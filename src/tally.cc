#include "tally.h"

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

bool GeneTally::Add(std::string_view segName, std::string_view cluster) {
  if (full) return false;
  // Clustering tools write a cluster's genes together, so most lines repeat
  // the previous line's cluster label.
  if (lastEntry == TextIndex::kNoId || cluster != lastCluster) {
    const uint32_t local = fileClusters.Intern(cluster);
    if (local == fileEntries.size()) {
      entry.assign(filePrefix).append(":").append(cluster);
      const uint32_t id = entries.Intern(entry);
      if (id == TextIndex::kNoId) return !(full = true);
      fileEntries.push_back(id);
    }
    lastCluster.assign(cluster);
    lastEntry = fileEntries[local];
  }
  const uint32_t gene = names.Intern(segName);
  if (gene == TextIndex::kNoId) return !(full = true);
  if (log.empty() || log.back().size() == kChunkLines) log.emplace_back().reserve(kChunkLines);
  log.back().push_back(Line{gene, lastEntry});
  return true;
}

GeneTable GeneTally::Finish() && {
  GeneTable table;
  // A counting sort by gene, stable, so each gene keeps its reading order.
  std::vector<uint64_t>& start = table.clusterStart;
  start.assign(names.size() + 1, 0);
  for (const std::vector<Line>& chunk : log) {
    for (const Line& l : chunk) ++start[l.gene + 1];
  }
  for (size_t g = 1; g < start.size(); ++g) start[g] += start[g - 1];
  table.segClusters.resize(start.back());
  std::vector<uint64_t> next(start.begin(), start.end() - 1);
  for (std::vector<Line>& chunk : log) {
    for (const Line& l : chunk) table.segClusters[next[l.gene]++] = l.entry;
    std::vector<Line>().swap(chunk);  // hand the memory back as we go
  }
  table.names = std::move(names);

  // The entries' texts, copied once more into an arena of their own with
  // room to spare at its end, so that a short entry can be copied into a row
  // with one fixed-size move whatever its length.
  table.entryText.reserve(entries.size());
  for (uint32_t e = 0; e < entries.size(); ++e) {
    const std::string_view text = entries.Key(e);
    table.entryText.push_back(GeneTable::EntryRef{table.entryArena.size(), text.size()});
    table.entryArena.append(text);
  }
  table.entryArena.append(GeneTable::kShortEntry, '\0');
  return table;
}

void GeneTable::AppendClusters(size_t gene, std::string& out) const {
  const uint32_t* const begin = segClusters.data() + clusterStart[gene];
  const uint32_t* const end = segClusters.data() + clusterStart[gene + 1];
  if (begin == end) return;
  // Sized once and filled in place, each entry followed by "|" and the last
  // "|" dropped: rows run to hundreds of kilobytes, built from entries of a
  // dozen bytes each.
  size_t size = static_cast<size_t>(end - begin);
  for (const uint32_t* id = begin; id != end; ++id) size += entryText[*id].size;
  const size_t at = out.size();
  out.resize(at + size + kShortEntry);
  char* p = out.data() + at;
  for (const uint32_t* id = begin; id != end; ++id) {
    const EntryRef e = entryText[*id];
    const char* text = entryArena.data() + e.at;
    if (e.size <= kShortEntry) {
      std::memcpy(p, text, kShortEntry);  // bytes past the entry are overwritten next
    } else {
      std::memcpy(p, text, e.size);
    }
    p += e.size;
    *p++ = '|';
  }
  out.resize(at + size - 1);
}

}  // namespace segmerge
