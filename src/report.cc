#include "report.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "out_of_memory.h"

namespace segmerge {

namespace {

// The most characters of a count, a signed 64-bit number: 19 digits and a sign.
constexpr size_t kCountDigits = std::numeric_limits<int64_t>::digits10 + 2;
// What a row holds beside its name and its clusters: two tabs, the count and LF.
constexpr size_t kRowExtra = 2 + kCountDigits + 1;
// Rows whose bound passes this are sized exactly.
constexpr size_t kBoundedRow = size_t{1} << 20;

}  // namespace

std::vector<uint32_t> RowOrder(const GeneTable& table) {
  // A fixed row order, so that two runs over the same files give the same
  // bytes.
  std::vector<uint32_t> order;
  order.reserve(table.size());
  for (const uint32_t gene : table.ByName()) {
    // A name is followed by TextIndex::kKeySlack readable bytes.
    if (!ContainsPadded(table.Name(gene), "GENE")) order.push_back(gene);
  }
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
    uint64_t clusters = table.ClustersBound(gene);
    if (clusters > kBoundedRow) clusters = table.ClustersSize(gene);
    const size_t most =
        MemorySize(AddSizes(clusters, name.size() + kRowExtra + TextIndex::kKeySlack));
    if (most > capacity) {
      // A capacity past PTRDIFF_MAX is never kept: new[] throws first.
      capacity = std::max(most, capacity * 2);
      row.reset(new char[capacity]);
    }
    // A name is followed by TextIndex::kKeySlack readable bytes, and the row
    // has room for as many past its end: a short name is one fixed-size move,
    // with no call.
    char* p = row.get();
    if (name.size() <= TextIndex::kKeySlack) {
      std::memcpy(p, name.data(), TextIndex::kKeySlack);
      p += name.size();
    } else {
      p = std::copy(name.begin(), name.end(), p);
    }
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
