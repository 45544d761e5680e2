#include "report.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace segmerge {

bool WriteReport(const GeneTable& table, const LineSink& out) {
  bool ok = out(kReportHeader);

  // A fixed row order, so that two runs over the same files give the same bytes.
  std::vector<std::pair<std::string_view, size_t>> order;
  order.reserve(table.size());
  for (size_t gene = 0; gene < table.size(); ++gene) {
    std::string_view name = table.Name(gene);
    if (name.find("GENE") == std::string_view::npos) order.emplace_back(name, gene);
  }
  std::sort(order.begin(), order.end());

  std::string row;
  for (const auto& [name, gene] : order) {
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
