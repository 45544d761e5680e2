/*
 * Lists the directory, feeds its files one by one to a single tally and turns that into the table,
 * returning at the first failure with `table` empty.
 */
#include "merge.h"

#include <utility>

#include "gene_tally.h"
#include "seg_list.h"

namespace segmerge {

Merged MergeDir(std::string_view dirPth) {
  Merged merged;
  const ListResult listing = ListDir(dirPth, kSegSuffix);
  if (!listing.ok) return merged;
  merged.listed = true;

  GeneTally tally;
  {
    SegReader reader;  // its buffers go before the table is made
    for (const std::string_view listFile : listing.files) {
      merged.read = reader.ReadSegFile(listFile, listing.nameAt, dirPth, tally);
      if (merged.read != ReadStatus::kOk) {
        merged.failedFile = listFile;
        return merged;
      }
    }
  }
  // Finish consumes the tally, so it comes after the last file.
  merged.table.emplace(std::move(tally).Finish());
  return merged;
}

}  // namespace segmerge
