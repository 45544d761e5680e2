#include "line_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace segmerge {
namespace {

// Logs `lines` (gene, entry) and scatters them as the tally does: each gene's
// lines after those of the genes before it. Returns what lands where. With a
// `batch`, the lines go in batches of up to that many, each through a Cursor
// after a reservation for it, as the tally logs the lines of a buffer load.
// Places are 32-bit or 64-bit as `Place` says.
template <typename Place = uint64_t>
std::vector<uint32_t> LogAndScatter(const std::vector<std::pair<uint32_t, uint32_t>>& lines,
                                    uint32_t genes, size_t batch = 0) {
  LineLog log;
  std::vector<Place> next(genes + 1, 0);
  for (size_t from = 0; from < lines.size();) {
    const size_t to = batch == 0 ? lines.size() : std::min(lines.size(), from + batch);
    if (batch == 0) {
      for (; from < to; ++from) log.Append(lines[from].first, lines[from].second);
      break;
    }
    log.Reserve(to - from);
    LineLog::Cursor cursor = log.TakeCursor();
    for (; from < to; ++from) {
      const auto [gene, entry] = lines[from];
      log.Resume(cursor);
      log.StartStretch(entry);
      cursor = log.TakeCursor();
      if (!cursor.Append(gene)) {
        log.Resume(cursor);
        log.Append(gene);
        cursor = log.TakeCursor();
      }
    }
    log.Resume(cursor);
  }
  for (const auto& line : lines) ++next[line.first + 1];
  for (uint32_t g = 0; g < genes; ++g) next[g + 1] += next[g];
  std::vector<uint32_t> placed(lines.size(), ~uint32_t{0});
  std::move(log).Scatter(std::span<Place>(next), placed);
  return placed;
}

// The same, plainly: a stable sort of the lines by gene.
std::vector<uint32_t> Plain(std::vector<std::pair<uint32_t, uint32_t>> lines) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint32_t> placed;
  for (const auto& line : lines) placed.push_back(line.second);
  return placed;
}

constexpr size_t kBatch = 2048;

// Gene ids past the narrow words, and a stretch longer than the log's
// largest chunk, from the log's own sizes.
constexpr uint32_t kWideGenes = LineLog::kNarrowGenes + 5000;
constexpr size_t kChunkWords = LineLog::kLargestChunkBytes / sizeof(uint16_t);

TEST(LineLogTest, GivesBackEveryLinesEntryInReadingOrderUnderItsGene) {
  struct Case {
    const char* what;
    uint32_t genes;
    size_t lines;
    size_t stretch;  // lines that share an entry
  } cases[] = {
      {"nothing", 1, 0, 1},
      {"a new entry at every line", 50, 5000, 1},
      {"stretches longer than a chunk of the log", 7, 3 * kChunkWords, kChunkWords + 1000},
      {"gene ids past the narrow words, from the middle of the log on", kWideGenes, 150000, 3},
  };
  std::mt19937 rng(15);
  for (const Case& c : cases) {
    std::vector<std::pair<uint32_t, uint32_t>> lines;
    uint32_t entry = 0;
    for (size_t i = 0; i < c.lines; ++i) {
      if (i % c.stretch == 0) entry = rng() % 100000;
      // The genes of the first half stay narrow; the second half reaches every id.
      const uint32_t top =
          i < c.lines / 2 ? std::min<uint32_t>(c.genes, LineLog::kNarrowGenes) : c.genes;
      lines.emplace_back(rng() % top, entry);
    }
    const std::vector<uint32_t> want = Plain(lines);
    EXPECT_EQ(LogAndScatter(lines, c.genes), want) << c.what;
    EXPECT_EQ(LogAndScatter<uint32_t>(lines, c.genes), want) << c.what << ", 32-bit places";
    // In batches of one line, of a load's most lines, and of odd sizes that
    // leave a chunk's end too small for the next batch.
    for (const size_t batch : {size_t{1}, kBatch, size_t{777}}) {
      EXPECT_EQ(LogAndScatter(lines, c.genes, batch), want) << c.what << ", batches of " << batch;
    }
  }
}

TEST(LineLogTest, PlacesPastTheCachesComeOutTheSame) {
  // Enough lines that each line's place is fetched ahead, with switches and
  // entry ids among the words ahead that are no gene's id, narrow and wide.
  const size_t lines = LineLog::kFetchAheadFrom + 100000;
  std::mt19937 rng(16);
  std::vector<std::pair<uint32_t, uint32_t>> fields;
  uint32_t entry = 0;
  for (size_t i = 0; i < lines; ++i) {
    if (i % 3 == 0) entry = rng() % 100000;
    fields.emplace_back(rng() % (i < lines / 2 ? 50 : kWideGenes), entry);
  }
  const std::vector<uint32_t> want = Plain(fields);
  EXPECT_EQ(LogAndScatter(fields, kWideGenes), want);
  EXPECT_EQ(LogAndScatter<uint32_t>(fields, kWideGenes), want);
}

// A cursor writes without testing for room: the checked build holds it to
// the room reserved for it.
TEST(LineLogTest, ACursorPastItsRoomIsAnInternalFailure) {
  if (!kChecked) GTEST_SKIP() << "the checks are made in the checked build";
  LineLog log;
  log.Reserve(1);
  LineLog::Cursor cursor = log.TakeCursor();
  EXPECT_THROW(for (size_t i = 0; i <= LineLog::kLargestChunkBytes; ++i) cursor.Append(1),
               InternalFailure);
  log.Resume(cursor);
}

// The scatter writes each line where its gene's place says, in memory that no
// sanitizer sees into: two lines logged into room for one, in either width
// of place, fail in the checked build before the second is written.
TEST(LineLogTest, ScatterPastTheGroupedLinesIsAnInternalFailure) {
  if (!kChecked) GTEST_SKIP() << "the checks are made in the checked build";
  const auto twoLinesInRoomForOne = [](auto place) {
    LineLog log;
    log.Append(0, 7);
    log.Append(0);
    uint32_t grouped[2] = {0, 0};
    decltype(place) next[1] = {0};
    EXPECT_THROW(std::move(log).Scatter(std::span<decltype(place)>(next), std::span(grouped, 1)),
                 InternalFailure);
    EXPECT_EQ(grouped[1], 0u);
  };
  twoLinesInRoomForOne(uint32_t{0});
  twoLinesInRoomForOne(uint64_t{0});
}

}  // namespace
}  // namespace segmerge
