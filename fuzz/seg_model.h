// A deliberately plain model of the per-gene table: whole strings, an ordered
// map and no buffers, written to be obviously right rather than fast. The
// fuzzer and the hostile-input tests check segmerge against it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace segmerge::model {

struct Gene {
  int64_t count = 0;
  std::vector<std::string> clusters;  // clusters, in reading order
  std::vector<std::string> entries;   // label + ":" + cluster
};

struct Table {
  std::map<std::string, Gene> genes;  // std::string orders as unsigned bytes
  int64_t lines = 0;                  // lines with content
};

// files: (label, contents) in reading order.
inline Table Tally(const std::vector<std::pair<std::string, std::string>>& files) {
  Table t;
  for (const auto& [label, content] : files) {
    std::vector<std::string> lines{""};
    for (char c : content) {
      lines.back().push_back(c);
      if (c == '\n') lines.emplace_back();
    }
    for (std::string line : lines) {
      while (!line.empty() && (line.front() == '\r' || line.front() == '\n')) line.erase(0, 1);
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      if (line.empty()) continue;
      std::vector<std::string> fields{""};
      for (char c : line) {
        if (c == '\t') {
          fields.emplace_back();
        } else {
          fields.back().push_back(c);
        }
      }
      const std::string cluster = fields.size() > 1 ? fields[1] : "";
      Gene& g = t.genes[fields[0]];
      ++g.count;
      g.clusters.push_back(cluster);
      g.entries.push_back(label + ":" + cluster);
      ++t.lines;
    }
  }
  return t;
}

inline std::string Report(const Table& t) {
  std::string out = "gene\tclusterDist\tclusters\n";
  for (const auto& [name, g] : t.genes) {
    if (name.find("GENE") != std::string::npos) continue;
    out += name + "\t" + std::to_string(g.count) + "\t";
    for (size_t i = 0; i < g.entries.size(); ++i) out += (i ? "|" : "") + g.entries[i];
    out += "\n";
  }
  return out;
}

}  // namespace segmerge::model
