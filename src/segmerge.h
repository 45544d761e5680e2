// segmerge as a library: the SEG files of a directory merged into one table,
// the table's rows, and the one failure that can end either. The command line,
// the Python module and the R package include this header and nothing else of
// the library, and each says a failure in its own terms: a line, an exception,
// an R condition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "table_row.h"

namespace segmerge {

class GeneTable;
class RowCursor;

// The table's header line, and the lines that say a failure, as the command
// line writes them.
inline constexpr std::string_view kTableHeader = "gene\tclusterDist\tclusters\n";
inline constexpr std::string_view kListingFailedLine = "Error happened in the file listing step!\n";
inline constexpr std::string_view kOutOfMemoryLine = "segmerge: out of memory\n";

// What ended a merge, or a walk of a table's rows, before its end: one value
// for each cause.
enum class Cause {
  kCannotList,   // the directory could not be listed
  kCannotOpen,   // a SEG file could not be opened, or opened as a directory
  kCannotRead,   // a read of a SEG file failed
  kTableFull,    // a line would take the table past 4,294,967,295 names or entries
  kOutOfMemory,  // memory ran out
  kStopped,      // the caller's StopCheck asked to stop
};

struct Failure {
  Cause cause;
  // The directory as given (kCannotList), or the SEG file's path as listed
  // (kCannotOpen, kCannotRead, kTableFull); empty for the rest.
  std::string path;
  // The system's error number (errno's values on every host), where the
  // system gave one; 0 where it gave none.
  int systemError = 0;
};

// The command line's line for `failure`, its LF included: kListingFailedLine,
// "Cannot open PATH!\n", "Cannot read PATH!\n" (kCannotRead and kTableFull),
// kOutOfMemoryLine, or "segmerge: stopped\n".
std::string FailureLine(const Failure& failure);
// FailureLine without its LF, and with what it leaves out for a reader who
// did not type the command: the folder, for a listing failure, and the
// system's own words for its error, where it gave one:
// "Error happened in the file listing step! (./run1: No such file or
// directory)".
std::string FailureText(const Failure& failure);

// A merged table: every gene named by a line, with its count and the entries
// of its lines. Moved, never copied.
class Table {
 public:
  explicit Table(std::unique_ptr<const GeneTable> table, std::vector<std::string> warnings = {});
  Table(Table&&) noexcept;
  Table& operator=(Table&&) noexcept;
  ~Table();

  // How many rows the table has: its genes whose names do not hold "GENE".
  size_t RowCount() const;
  // What the table leaves unsaid about its files, each as one text for a
  // binding to warn of: a folder where no file matched, a suffix in another
  // letter case, a byte-order mark, lines without a tab, macOS's "._" files.
  // The command line says none of it.
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  friend class RowWalk;
  friend class EntryCodes;
  std::unique_ptr<const GeneTable> table_;
  std::vector<std::string> warnings_;
};

// Asked between one SEG file and the next whether to stop there; true ends
// the merge with kStopped.
using StopCheck = std::function<bool()>;

// Lists the SEG files of `dirPth`, which is used as given (the command line
// makes it "./" and its argument), reads them in the order of their names and
// merges their lines into the table; or the failure that ended it, with
// nothing of the table kept. Memory running out is kOutOfMemory, and leaves
// nothing held.
std::variant<Table, Failure> Merge(std::string_view dirPth, const StopCheck& stop = {});

// The rows of a table, one at a time, in the table's order: genes in byte
// order of their names, a name before any longer name that it begins. The
// one walk over them, for the command line's writes and the bindings'
// columns alike.
//
//   RowWalk rows(table);
//   while (const Row* row = rows.Next()) ...
//   if (rows.failure()) ...
class RowWalk {
 public:
  // `table` outlives the walk.
  explicit RowWalk(const Table& table);
  RowWalk(const RowWalk&) = delete;
  RowWalk& operator=(const RowWalk&) = delete;
  ~RowWalk();

  // The next row, valid until the next call; nullptr after the last row, or
  // when a row could not be spelled: failure() then says kOutOfMemory, and
  // the rows before it stand. Inline, over a batch of rows that the library
  // spells at once.
  const Row* Next() {
    if (at_ == batch_.size()) [[unlikely]]
      return NextBatch();
    return &batch_[at_++];
  }
  const std::optional<Failure>& failure() const { return failure_; }

 private:
  const Row* NextBatch();
  std::unique_ptr<RowCursor> cursor_;
  std::span<const Row> batch_;
  size_t at_ = 0;
  std::optional<Failure> failure_;
};

// A table unfolded into one entry for each of its lines, (gene, label,
// cluster), in the table's order: genes in row order, each gene's entries in
// the order of its clusters text, so that the entries are the table and no
// text is split. Each column is a code for each entry, an index into that
// column's levels: the genes with a row in row order; the files' labels,
// each once, in file order; the clusters in the order first seen.
class EntryCodes {
 public:
  enum class Column { kGene, kLabel, kCluster };

  // `table` outlives the codes.
  explicit EntryCodes(const Table& table);
  EntryCodes(const EntryCodes&) = delete;
  EntryCodes& operator=(const EntryCodes&) = delete;
  ~EntryCodes();

  // kOutOfMemory when the levels could not be had; nothing else then holds.
  const std::optional<Failure>& failure() const { return failure_; }
  uint64_t Count() const { return count_; }
  const std::vector<std::string_view>& Levels(Column column) const;
  // The bytes of a code that holds an index into `levels` levels: 1, 2 or
  // 4, as signed integers of that width take them.
  static int Width(size_t levels);
  // Writes `column`'s code, plus `base`, of every entry at `out`, Count()
  // integers of `width` bytes (Width of the column's levels at least, a
  // `base` more), in the host's byte order.
  void Fill(Column column, void* out, int width, int base = 0) const;

 private:
  struct Held;
  const Table& table_;
  std::unique_ptr<Held> held_;
  uint64_t count_ = 0;
  std::optional<Failure> failure_;
};

}  // namespace segmerge
