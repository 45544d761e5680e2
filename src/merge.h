// The stages of a run over one directory, as a value: list, read and tally
// every SEG file, and group the lines into the table; or the failure that
// ended it. The command line and the bindings both call it, and each says
// what a failure means in its own terms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "gene_table.h"
#include "seg_read.h"

namespace segmerge {

struct Merged {
  bool listed = false;                // false: the directory could not be listed
  ReadStatus read = ReadStatus::kOk;  // else what ended it, at `failedFile`
  std::string failedFile;             // the path as listed
  std::optional<GeneTable> table;     // when listed and every file was read
};

// Merges the SEG files of `dirPth`, which is used as given: the command line
// makes it "./" and its argument. Memory running out throws std::bad_alloc.
Merged MergeDir(std::string_view dirPth);

}  // namespace segmerge
