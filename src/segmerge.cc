/*
 * Merges a directory's SEG files into a Table or ends with one Failure, and lets callers walk the
 * result as rows or as entry codes. Merge runs the listing, reading and tallying of MergeOrThrow
 * inside UnlessOutOfMemory, so that exhausted memory comes back as a value like the other
 * failures. RowWalk and EntryCodes wrap their own allocations the same way and record the failure
 * in themselves. Both borrow the GeneTable that Table owns, so the Table must outlive them and
 * stay unmoved while they are in use.
 */
#include "segmerge.h"

#include <cstdint>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "file_label.h"
#include "gene_table.h"
#include "gene_tally.h"
#include "host.h"
#include "seg_list.h"
#include "seg_read.h"
#include "warnings.h"

namespace segmerge {

namespace {

// body()'s result, or nothing when memory ran out in it: the one place that
// says what memory running out is, as the library meets it. A string asked
// to grow past the most it can hold is memory running out too.
template <typename Body>
auto UnlessOutOfMemory(Body&& body) -> std::optional<decltype(body())> {
  // The empty handlers fall through to the nullopt below. Exceptions of other types, such as one
  // thrown by the caller's StopCheck, pass on to the caller.
  try {
    return body();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return std::nullopt;
}

// The path is an empty string, so building this needs no memory of its own.
Failure OutOfMemory() { return {Cause::kOutOfMemory, {}, 0}; }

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

std::string FailureText(const Failure& failure) {
  std::string text = FailureLine(failure);
  // Relies on each line from FailureLine ending in LF; a new one without it would lose its last
  // character here.
  text.pop_back();  // its LF
  const bool named = failure.cause == Cause::kCannotList;
  // The listing line alone lacks its path. With "./run1" and error 0 the addition is " (./run1)";
  // a read failure with error 0 gets no parentheses.
  if (named || failure.systemError != 0) {
    text += " (";
    if (named) text.append(failure.path).append(failure.systemError != 0 ? ": " : "");
    if (failure.systemError != 0) text += std::generic_category().message(failure.systemError);
    text += ")";
  }
  return text;
}

Table::Table(std::unique_ptr<const GeneTable> table, std::vector<std::string> warnings)
    : table_(std::move(table)), warnings_(std::move(warnings)) {}
// The special members are defined here because the header only declares GeneTable, and unique_ptr
// needs the complete type to delete it.
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

// Not to be called on a moved-from Table, whose table_ is null.
size_t Table::RowCount() const { return table_->RowCount(); }

namespace {

std::variant<Table, Failure> MergeOrThrow(std::string_view dirPth, const StopCheck& stop) {
  // The directory is named once: its listing and its files are of the one
  // that was opened.
  const host::Directory dir(dirPth);
  const ListResult listing = ListDir(dir, kSegSuffix);
  if (listing.error != 0) return Failure{Cause::kCannotList, std::string(dirPth), listing.error};
  const DirLabels labels(dirPth);
  FileWarnings warnings;
  warnings.Listed(dirPth, listing);
  GeneTally tally;
  {
    SegReader reader;  // its buffers go before the table is made
    std::string label;
    for (const std::string_view name : listing.names) {
      // An empty StopCheck is tested first, since calling one throws. With no files listed, stop
      // is never asked.
      if (stop && stop()) return Failure{Cause::kStopped, {}, 0};
      labels.Into(name, label);
      const ReadStatus read = reader.ReadSegFile(dir, name, label, tally);
      if (read != ReadStatus::kOk) {
        const bool opening = read == ReadStatus::kCannotOpen || read == ReadStatus::kNotAFile;
        return Failure{CauseOf(read), ListedPath(dirPth, name), opening ? reader.openError() : 0};
      }
      // The notes must be taken now: the reader resets them when it starts on the next file.
      warnings.Read(name, reader.notes());
    }
  }
  return Table(std::make_unique<const GeneTable>(std::move(tally).Finish()), warnings.Texts());
}

}  // namespace

std::variant<Table, Failure> Merge(std::string_view dirPth, const StopCheck& stop) {
  std::optional<std::variant<Table, Failure>> merged =
      UnlessOutOfMemory([&] { return MergeOrThrow(dirPth, stop); });
  if (!merged) return OutOfMemory();
  return std::move(*merged);
}

RowWalk::RowWalk(const Table& table) {
  std::optional<std::unique_ptr<RowCursor>> cursor =
      UnlessOutOfMemory([&] { return std::make_unique<RowCursor>(*table.table_); });
  if (cursor) {
    cursor_ = std::move(*cursor);
  } else {
    failure_ = OutOfMemory();
  }
}

RowWalk::~RowWalk() = default;

const Row* RowWalk::NextBatch() {
  // Also covers a failed constructor, which leaves cursor_ null and the batch empty, so that the
  // first Next() arrives here.
  if (failure_) return nullptr;
  const std::optional<std::span<const Row>> batch =
      UnlessOutOfMemory([this] { return cursor_->NextRows(); });
  if (!batch) failure_ = OutOfMemory();
  batch_ = batch.value_or(std::span<const Row>());
  at_ = 0;
  // The first row is handed out here, leaving at_ at 1: of a batch of three, Next() serves the
  // other two inline, then comes back.
  return batch_.empty() ? nullptr : &batch_[at_++];
}

struct EntryCodes::Held {
  GeneTable::Levels levels;
};

EntryCodes::EntryCodes(const Table& table) : table_(table) {
  std::optional<std::unique_ptr<Held>> held =
      UnlessOutOfMemory([&] { return std::make_unique<Held>(Held{table.table_->EntryLevels()}); });
  if (!held) {
    failure_ = OutOfMemory();
    return;
  }
  held_ = std::move(*held);
  count_ = table.table_->EntryCount();
}

EntryCodes::~EntryCodes() = default;

const std::vector<std::string_view>& EntryCodes::Levels(Column column) const {
  static const std::vector<std::string_view> kNone;
  if (held_ == nullptr) return kNone;
  switch (column) {
    case Column::kGene:
      return held_->levels.genes;
    case Column::kLabel:
      return held_->levels.labels;
    case Column::kCluster:
      break;
  }
  return held_->levels.clusters;
}

int EntryCodes::Width(size_t levels) {
  // 127 levels have indices 0 to 126, so a base of 1 still fits in a signed byte; 128 levels take
  // two bytes.
  if (levels <= INT8_MAX) return 1;
  if (levels <= INT16_MAX) return 2;
  return 4;
}

void EntryCodes::Fill(Column column, void* out, int width, int base) const {
  if (held_ == nullptr) return;
  // The cast keeps only the number, so both Column enums must list their columns in the same
  // order.
  const auto inner = static_cast<GeneTable::Column>(column);
  const GeneTable& table = *table_.table_;
  switch (width) {
    case 1:
      table.EntryCodes(inner, held_->levels, static_cast<int8_t>(base), static_cast<int8_t*>(out));
      break;
    case 2:
      table.EntryCodes(inner, held_->levels, static_cast<int16_t>(base),
                       static_cast<int16_t*>(out));
      break;
    default:
      table.EntryCodes(inner, held_->levels, static_cast<int32_t>(base),
                       static_cast<int32_t*>(out));
      break;
  }
}

}  // namespace segmerge
