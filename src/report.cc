#include "report.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <string>
#include <vector>

namespace segmerge {

bool WriteReport(const GeneTally& tally, const LineSink& out) {
  bool ok = out(kReportHeader);

  // A fixed row order, so that two runs over the same files give the same bytes.
  std::vector<size_t> order(tally.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return tally.Name(a) < tally.Name(b); });

  std::string row;
  for (size_t gene : order) {
    std::string_view name = tally.Name(gene);
    if (name.find("GENE") != std::string_view::npos) continue;
    char count[24];
    const auto countEnd = std::to_chars(count, count + sizeof count, tally.Count(gene)).ptr;
    std::string_view clusters = tally.Clusters(gene);
    row.clear();
    row.reserve(name.size() + clusters.size() + sizeof count + 3);
    row.append(name).append("\t").append(count, countEnd).append("\t");
    row.append(clusters).append("\n");
    ok = out(row) && ok;
  }
  return ok;
}

}  // namespace segmerge
