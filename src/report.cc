#include "report.h"

#include <algorithm>
#include <charconv>
#include <compare>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace segmerge {

namespace {

// The most characters of a count, a signed 64-bit number: 19 digits and a sign.
constexpr size_t kCountDigits = std::numeric_limits<int64_t>::digits10 + 2;
// What a row holds beside its name and its clusters: two tabs, the count and LF.
constexpr size_t kRowExtra = 2 + kCountDigits + 1;
// Rows whose bound passes this are sized exactly.
constexpr size_t kBoundedRow = size_t{1} << 20;

// A name's first 16 bytes as two numbers that compare as the bytes do,
// unsigned and a shorter name first (its missing bytes count as zeros; a tie
// is settled by the whole names).
struct Prefix {
  uint64_t high = 0, low = 0;
  explicit Prefix(std::string_view name) {
    for (size_t i = 0; i < 16; ++i) {
      const uint64_t byte = i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
      (i < 8 ? high : low) |= byte << (8 * (7 - i % 8));
    }
  }
  auto operator<=>(const Prefix&) const = default;
};

}  // namespace

std::vector<uint32_t> RowOrder(const GeneTable& table) {
  // A fixed row order, so that two runs over the same files give the same
  // bytes. Names are compared by their first 16 bytes as numbers, which
  // nearly always settles the order without reading the names again.
  std::vector<std::pair<Prefix, uint32_t>> keyed;
  keyed.reserve(table.size());
  for (size_t gene = 0; gene < table.size(); ++gene) {
    const std::string_view name = table.Name(gene);
    if (name.find("GENE") == std::string_view::npos) {
      keyed.emplace_back(Prefix(name), static_cast<uint32_t>(gene));
    }
  }
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return table.Name(a.second) < table.Name(b.second);
  });
  std::vector<uint32_t> order;
  order.reserve(keyed.size());
  for (const auto& entry : keyed) order.push_back(entry.second);
  return order;
}

bool WriteReport(const GeneTable& table, const LineSink& out) {
  bool ok = out(kReportHeader);
  // One buffer for every row, grown but never filled in advance: a string
  // would write zeros over each row before it is spelled.
  std::unique_ptr<char[]> row;
  size_t capacity = 0;
  for (const uint32_t gene : RowOrder(table)) {
    const std::string_view name = table.Name(gene);
    // Room for the row by a bound, unless the bound would ask for much more
    // memory than the longest rows take; then by the clusters' exact size.
    size_t clusters = table.ClustersBound(gene);
    if (clusters > kBoundedRow) clusters = table.ClustersSize(gene);
    const size_t most = name.size() + kRowExtra + clusters + TextIndex::kKeySlack;
    if (most > capacity) {
      capacity = std::max(most, capacity * 2);
      row.reset(new char[capacity]);
    }
    char* p = std::copy(name.begin(), name.end(), row.get());
    *p++ = '\t';
    p = std::to_chars(p, p + kCountDigits, table.Count(gene)).ptr;
    *p++ = '\t';
    p = table.SpellClusters(gene, p);
    *p++ = '\n';
    ok = out(std::string_view(row.get(), static_cast<size_t>(p - row.get()))) && ok;
  }
  return ok;
}

}  // namespace segmerge
