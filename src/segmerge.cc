#include "segmerge.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "file_label.h"
#include "gene_table.h"
#include "gene_tally.h"
#include "host.h"
#include "seg_list.h"
#include "seg_read.h"

namespace segmerge {

namespace {

// Runs body(), and returns whether memory ran out in it: the one place that
// says what memory running out is, as the library meets it. A string asked
// to grow past the most it can hold is memory running out too.
template <typename Body>
bool OutOfMemoryIn(Body&& body) {
  try {
    body();
    return false;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return true;
}

Cause CauseOf(ReadStatus status) {
  switch (status) {
    case ReadStatus::kCannotOpen:
    case ReadStatus::kNotAFile:
      return Cause::kCannotOpen;
    case ReadStatus::kTableFull:
      return Cause::kTableFull;
    case ReadStatus::kReadFailed:
    case ReadStatus::kOk:
      break;
  }
  return Cause::kCannotRead;
}

// "Cannot open %s!\n" and its kin, formed whole so that they go out in one write.
std::string PathLine(std::string_view before, std::string_view path) {
  std::string line;
  line.reserve(before.size() + path.size() + 2);
  line.append(before).append(path).append("!\n");
  return line;
}

}  // namespace

std::string FailureLine(const Failure& failure) {
  switch (failure.cause) {
    case Cause::kCannotList:
      return std::string(kListingFailedLine);
    case Cause::kCannotOpen:
      return PathLine("Cannot open ", failure.path);
    case Cause::kCannotRead:
    case Cause::kTableFull:
      return PathLine("Cannot read ", failure.path);
    case Cause::kOutOfMemory:
      return std::string(kOutOfMemoryLine);
    case Cause::kStopped:
      break;
  }
  return "segmerge: stopped\n";
}

Table::Table(std::unique_ptr<const GeneTable> table) : table_(std::move(table)) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

size_t Table::RowCount() const { return table_->RowCount(); }

namespace {

std::variant<Table, Failure> MergeOrThrow(std::string_view dirPth, const StopCheck& stop) {
  // The directory is named once: its listing and its files are of the one
  // that was opened.
  const host::Directory dir(dirPth);
  const ListResult listing = ListDir(dir, kSegSuffix);
  if (listing.error != 0) return Failure{Cause::kCannotList, std::string(dirPth), listing.error};
  const DirLabels labels(dirPth);
  GeneTally tally;
  {
    SegReader reader;  // its buffers go before the table is made
    std::string label;
    for (const std::string_view name : listing.names) {
      if (stop && stop()) return Failure{Cause::kStopped, {}, 0};
      labels.Into(name, label);
      const ReadStatus read = reader.ReadSegFile(dir, name, label, tally);
      if (read != ReadStatus::kOk) {
        const bool opening = read == ReadStatus::kCannotOpen || read == ReadStatus::kNotAFile;
        return Failure{CauseOf(read), ListedPath(dirPth, name), opening ? reader.openError() : 0};
      }
    }
  }
  return Table(std::make_unique<const GeneTable>(std::move(tally).Finish()));
}

}  // namespace

std::variant<Table, Failure> Merge(std::string_view dirPth, const StopCheck& stop) {
  std::optional<std::variant<Table, Failure>> merged;
  if (OutOfMemoryIn([&] { merged.emplace(MergeOrThrow(dirPth, stop)); })) {
    return Failure{Cause::kOutOfMemory, {}, 0};
  }
  return std::move(*merged);
}

RowWalk::RowWalk(const Table& table) {
  if (OutOfMemoryIn([&] { cursor_ = std::make_unique<RowCursor>(*table.table_); })) {
    failure_ = Failure{Cause::kOutOfMemory, {}, 0};
  }
}

RowWalk::~RowWalk() = default;

const Row* RowWalk::Next() {
  if (failure_) return nullptr;
  const Row* row = nullptr;
  if (OutOfMemoryIn([&] { row = cursor_->Next(); })) failure_ = Failure{Cause::kOutOfMemory, {}, 0};
  return row;
}

}  // namespace segmerge
