#include "segmerge.h"

#include <new>
#include <stdexcept>
#include <utility>

#include "file_label.h"
#include "gene_table.h"
#include "gene_tally.h"
#include "seg_list.h"
#include "seg_read.h"

namespace segmerge {

namespace {

// Memory running out, as the library says it: every call of this face runs
// its work through here, so that a shell maps one value and never catches.
// A string asked to grow past the most it can hold is memory running out
// too.
template <typename Result, typename Body>
Result UnlessOutOfMemory(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return Failure{Cause::kOutOfMemory, {}, 0};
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

std::variant<Table, Failure> Merge(std::string_view dirPth, const StopCheck& stop) {
  using Result = std::variant<Table, Failure>;
  return UnlessOutOfMemory<Result>([&]() -> Result {
    const ListResult listing = ListDir(dirPth, kSegSuffix);
    if (listing.error != 0) return Failure{Cause::kCannotList, std::string(dirPth), listing.error};
    GeneTally tally;
    {
      SegReader reader;  // its buffers go before the table is made
      for (const std::string_view listFile : listing.files) {
        if (stop && stop()) return Failure{Cause::kStopped, {}, 0};
        const ReadStatus read = reader.ReadSegFile(listFile, listing.nameAt, dirPth, tally);
        if (read != ReadStatus::kOk) {
          const bool opening = read == ReadStatus::kCannotOpen || read == ReadStatus::kNotAFile;
          return Failure{CauseOf(read), std::string(listFile), opening ? reader.openError() : 0};
        }
      }
    }
    return Table(std::make_unique<const GeneTable>(std::move(tally).Finish()));
  });
}

std::optional<Failure> ForEachRow(const Table& table,
                                  const std::function<void(const Row&)>& visit) {
  return UnlessOutOfMemory<std::optional<Failure>>([&]() -> std::optional<Failure> {
    table.table_->ForEachRow([&](const TableRow& row) {
      visit(Row{row.name, row.count, row.clusters, row.line});
    });
    return std::nullopt;
  });
}

}  // namespace segmerge
