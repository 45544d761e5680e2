#include "tally.h"

namespace segmerge {

void GeneTally::StartFile(std::string_view prefix) {
  filePrefix.assign(prefix);
  fileClusters.Clear();
  fileEntries.clear();
}

void GeneTally::Add(std::string_view segName, std::string_view cluster) {
  const uint64_t gene = names.Intern(segName);
  if (gene == segClusters.size()) segClusters.emplace_back();

  const uint64_t local = fileClusters.Intern(cluster);
  if (local == fileEntries.size()) {
    entry.assign(filePrefix).append(":").append(cluster);
    fileEntries.push_back(entries.Intern(entry));
  }
  segClusters[gene].push_back(fileEntries[local]);
}

void GeneTally::AppendClusters(size_t gene, std::string& out) const {
  bool first = true;
  for (const uint64_t id : segClusters[gene]) {
    if (!first) out.push_back('|');
    first = false;
    out.append(entries.Key(id));
  }
}

}  // namespace segmerge
