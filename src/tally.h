// The gene tally: for every gene name, how many lines named it and where.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace segmerge {

class GeneTally {
 public:
  // Tallies one line: the gene's count goes up by one and the entry
  // filePrefix + ":" + cluster is appended to its cluster list, after a "|"
  // when the list already holds an entry.
  void Add(std::string_view segName, std::string_view cluster, std::string_view filePrefix);

  // Genes are numbered 0 .. size()-1 in the order they were first seen.
  size_t size() const { return names.size(); }
  std::string_view Name(size_t gene) const { return names[gene]; }
  int64_t Count(size_t gene) const { return segCount[gene]; }
  std::string_view Clusters(size_t gene) const { return segClusters[gene]; }

 private:
  // Lets a borrowed std::string_view look up a stored std::string key without
  // building a string first.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index;
  std::vector<std::string_view> names;  // views of index's keys, which never move
  std::vector<int64_t> segCount;
  std::vector<std::string> segClusters;
};

}  // namespace segmerge
