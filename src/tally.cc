#include "tally.h"

namespace segmerge {

void GeneTally::Add(std::string_view segName, std::string_view cluster,
                    std::string_view filePrefix) {
  auto it = index.find(segName);
  if (it == index.end()) {
    it = index.emplace(std::string(segName), names.size()).first;
    names.push_back(it->first);
    segCount.push_back(0);
    segClusters.emplace_back();
  }
  const size_t gene = it->second;
  ++segCount[gene];
  std::string& list = segClusters[gene];
  if (!list.empty()) list.push_back('|');
  list.append(filePrefix).append(":").append(cluster);
}

}  // namespace segmerge
