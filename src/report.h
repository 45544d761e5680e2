// The table written out: its header, then the rows of the genes whose names
// do not hold "GENE", in the order of their names.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "gene_table.h"

namespace segmerge {

// Takes one whole output line and writes it in one write; returns false if it
// could not be written.
using LineSink = std::function<bool(std::string_view line)>;

inline constexpr std::string_view kReportHeader = "gene\tclusterDist\tclusters\n";

// The genes that get a row, those whose name does not contain "GENE", in
// ascending byte order of name.
std::vector<uint32_t> RowOrder(const GeneTable& table);

// Writes the header, then a row "name\tcount\tclusters\n" for every gene whose
// name does not contain "GENE", in ascending byte order of name. Every row is
// attempted even after a failed write; returns false if any write failed.
bool WriteReport(const GeneTable& table, const LineSink& out);

}  // namespace segmerge
