// One row of the merged table, as the walk over the rows hands it over: the
// one type that the table spells and that the library's face hands on.
#pragma once

#include <cstdint>
#include <string_view>

namespace segmerge {

// Views into the row's buffer, which last until the next row.
struct Row {
  std::string_view name;      // the gene's name, column 1
  int64_t count = 0;          // the lines that named it, column 2
  std::string_view clusters;  // its entries, joined by "|", column 3
  // The whole row as the command line writes it: the three columns joined
  // by tabs, and LF.
  std::string_view line;
};

}  // namespace segmerge
