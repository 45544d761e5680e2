#include "report.h"

#include <cstdint>
#include <vector>

namespace segmerge {

std::vector<uint32_t> RowOrder(const GeneTable& table) {
  // A fixed row order, so that two runs over the same files give the same
  // bytes.
  std::vector<uint32_t> order;
  order.reserve(table.size());
  for (const uint32_t gene : table.ByName()) {
    if (!ContainsPadded(table.Name(gene), "GENE")) order.push_back(gene);
  }
  return order;
}

bool WriteReport(const GeneTable& table, const LineSink& out) {
  bool ok = out(kReportHeader);
  RowBuffer row;
  for (const uint32_t gene : RowOrder(table)) ok = out(table.Row(gene, row)) && ok;
  return ok;
}

}  // namespace segmerge
