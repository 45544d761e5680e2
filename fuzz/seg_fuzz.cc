// libFuzzer target: arbitrary bytes as the contents of one or more SEG files,
// run through line reading, the tally and the report, and checked against the
// plain model.
//
// Input layout: the first byte picks how many bytes each read hands over (so
// that lines cross buffer loads at every offset); the rest is split into files
// at each "\xFE\xFE\xFE".
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gene_tally.h"
#include "seg_model.h"
#include "seg_read.h"

namespace {

// Aborts rather than returning, since libFuzzer takes a crash as the finding and keeps the input
// that led to it.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace segmerge;
  if (size == 0) return 0;
  // An odd first byte gives loads of up to 4096 bytes, an even one pieces of 1 to 64: 10 gives 1 +
  // 5 = 6, and 128 gives 1 + 64 % 64 = 1. The 1 + matters, as a piece of 0 would look like the end
  // of the file.
  const size_t piece = data[0] % 2 ? 4096 : 1 + data[0] / 2 % 64;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::pair<std::string, std::string>> files;
  // Runs at least once, so there is always a file, perhaps an empty one; a separator at the very
  // end adds an empty last file.
  for (;;) {
    const size_t cut = rest.find("\xFE\xFE\xFE");
    files.emplace_back("s" + std::to_string(files.size()), std::string(rest.substr(0, cut)));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 3);
  }

  GeneTally tally;
  SegReader reader;
  for (const auto& [label, content] : files) {
    std::string_view left = content;
    // Returns 0 once the content is used up, which ends the file for the reader.
    auto source = [&](std::span<char> buf) -> int64_t {
      const size_t n = std::min({piece, buf.size(), left.size()});
      std::memcpy(buf.data(), left.data(), n);
      left.remove_prefix(n);
      return static_cast<int64_t>(n);
    };
    Check(reader.TallyLines(source, label, tally) == ReadStatus::kOk,
          "reading from memory cannot fail");
  }
  const GeneTable table = std::move(tally).Finish();
  std::string report = "gene\tclusterDist\tclusters\n";
  RowCursor rows(table);
  while (const Row* row = rows.Next()) {
    Check(!row->line.empty() && row->line.back() == '\n', "every row is one whole line");
    // The 3 is two tabs and the LF: "TP53", count 2 and "s0:1|s1:4" make 4 + 1 + 9 + 3 = 17 bytes.
    Check(row->line.size() ==
                  row->name.size() + row->clusters.size() + 3 + std::to_string(row->count).size() &&
              row->line.ends_with(std::string(row->clusters) + "\n"),
          "a row is its parts");
    report.append(row->line);
  }

  const model::Table want = model::Tally(files);
  int64_t counted = 0;
  // Goes over the table, not the rows, because genes whose name contains "GENE" are counted but
  // get no row in the model's report.
  for (size_t g = 0; g < table.size(); ++g) {
    const auto it = want.genes.find(std::string(std::string_view(table.Name(g))));
    Check(it != want.genes.end(), "every tallied gene was named by a line");
    Check(table.Count(g) == it->second.count, "each line is counted once under its gene");
    counted += table.Count(g);
    bool plain = true;
    // A '|' inside a cluster would pass for a separator in the count below, so such genes skip it;
    // the labels, "s0" and on, hold none.
    for (const std::string& c : it->second.clusters) plain = plain && c.find('|') == c.npos;
    if (plain) {
      RowBuffer buffer;
      Row row;
      table.SpellRow(static_cast<uint32_t>(g), buffer, row);
      const std::string_view list = row.clusters;
      const int64_t entries = 1 + std::count(list.begin(), list.end(), '|');
      Check(entries == table.Count(g), "a gene has one entry per line");
    }
  }
  // Each tallied gene was found in the model above, so equal sizes rule out a missing one.
  Check(table.size() == want.genes.size(), "every gene named by a line is tallied");
  Check(counted == want.lines, "the counts add up to the lines with content");
  Check(report == model::Report(want), "the table is byte for byte the model's");
  return 0;
}
