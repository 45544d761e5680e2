#include "report.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace segmerge {

std::vector<uint32_t> RowOrder(const GeneTable& table) {
  // A fixed row order, so that two runs over the same files give the same bytes.
  std::vector<std::pair<std::string_view, uint32_t>> named;
  named.reserve(table.size());
  for (size_t gene = 0; gene < table.size(); ++gene) {
    std::string_view name = table.Name(gene);
    if (name.find("GENE") == std::string_view::npos) {
      named.emplace_back(name, static_cast<uint32_t>(gene));
    }
  }
  std::sort(named.begin(), named.end());
  std::vector<uint32_t> order;
  order.reserve(named.size());
  for (const auto& entry : named) order.push_back(entry.second);
  return order;
}

bool WriteReport(const GeneTable& table, const LineSink& out) {
  bool ok = out(kReportHeader);
  std::string row;
  for (const uint32_t gene : RowOrder(table)) {
    const std::string_view name = table.Name(gene);
    char count[24];
    const auto countEnd = std::to_chars(count, count + sizeof count, table.Count(gene)).ptr;
    row.clear();
    row.append(name).append("\t").append(count, countEnd).append("\t");
    table.AppendClusters(gene, row);
    row.append("\n");
    ok = out(row) && ok;
  }
  return ok;
}

}  // namespace segmerge
