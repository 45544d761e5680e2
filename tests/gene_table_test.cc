#include "gene_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gene_tally.h"
#include "seg_model.h"
#include "seg_read.h"

namespace segmerge {
namespace {

using namespace std::literals;

void Add(GeneTally& tally, std::string_view label, std::string_view gene,
         std::string_view cluster) {
  tally.StartFile(label);
  ASSERT_TRUE(tally.Add(gene, cluster));
}

// The rows that a RowCursor hands over, each checked to be its parts.
struct Captured {
  std::vector<std::string> lines;
  explicit Captured(const GeneTable& table) {
    RowCursor rows(table);
    while (const Row* row = rows.Next()) {
      const std::string parts = std::string(row->name) + "\t" + std::to_string(row->count) + "\t" +
                                std::string(row->clusters) + "\n";
      EXPECT_EQ(row->line, parts);
      lines.emplace_back(row->line);
    }
  }
  std::string All() const {
    std::string s = "gene\tclusterDist\tclusters\n";
    for (const std::string& l : lines) s += l;
    return s;
  }
};

TEST(RowCursorTest, EmptyTallyGivesNoRow) {
  EXPECT_TRUE(Captured(GeneTally{}.Finish()).lines.empty());
}

TEST(RowCursorTest, RowsInByteOrderWithTheirParts) {
  GeneTally tally;
  Add(tally, "s", "b", "1");
  Add(tally, "s", "\xFF", "1");
  Add(tally, "s", "B", "2");
  Add(tally, "s", "", "3");
  Add(tally, "t", "b", "4");
  Add(tally, "50%", "%s%d\0"sv, "%n");
  EXPECT_EQ(Captured(std::move(tally).Finish()).lines, (std::vector<std::string>{
                                                           "\t1\ts:3\n",
                                                           "%s%d\0\t1\t50%:%n\n"s,
                                                           "B\t1\ts:2\n",
                                                           "b\t2\ts:1|t:4\n",
                                                           "\xFF\t1\ts:1\n",
                                                       }));
}

// Whole tables against the plain model, read as the program reads files:
// rows whose refs are codes of a label and a cluster, and entry ids when
// there are too many clusters for a code; entries short enough for a piece
// and too long for one.
TEST(RowCursorTest, RowsAgreeWithThePlainModel) {
  // Drawn at random from this many, 12,000 lines bring more clusters than a
  // code holds.
  constexpr int kPastCodes = (1 << GeneTable::kClusterBits) * 3 / 2;
  struct Case {
    const char* what;
    int files, clusters;
    size_t longEvery;  // every so many labels and clusters are too long for a piece
  } cases[] = {
      {"few clusters, refs as codes", 40, 9, 0},
      {"more clusters than a code holds", 30, kPastCodes, 0},
      {"labels and clusters past a piece", 40, 9, 7},
      {"both", 30, kPastCodes, 5},
  };
  for (const Case& c : cases) {
    std::mt19937 rng(11);
    std::vector<std::pair<std::string, std::string>> files;
    for (int f = 0; f < c.files; ++f) {
      std::string label = "s" + std::to_string(f);
      if (c.longEvery != 0 && f % c.longEvery == 0) label += std::string(40, 'L');
      std::string content;
      for (int i = 0; i < 400; ++i) {
        const unsigned cluster = rng() % static_cast<unsigned>(c.clusters);
        content += "g" + std::to_string(rng() % 300) + "\t" + std::to_string(cluster);
        if (c.longEvery != 0 && cluster % c.longEvery == 0) content += std::string(35, 'C');
        content += i % 3 == 0 ? "\r\n" : "\n";
      }
      files.emplace_back(label, content);
    }
    GeneTally tally;
    SegReader reader;
    for (const auto& [label, content] : files) {
      std::string_view left = content;
      ASSERT_EQ(reader.TallyLines(
                    [&](std::span<char> buf) {
                      const size_t n = std::min(buf.size(), left.size());
                      std::copy_n(left.begin(), n, buf.begin());
                      left.remove_prefix(n);
                      return static_cast<int64_t>(n);
                    },
                    label, tally),
                ReadStatus::kOk);
    }
    EXPECT_TRUE(Captured(std::move(tally).Finish()).All() == model::Report(model::Tally(files)))
        << c.what;
  }
}

// The entries' loop against its wide twin, and both against the entries'
// texts: pieces of every size a piece holds, filled past their texts with
// bytes that must be overwritten, and codes at random over a full code's
// labels and clusters. The wide twin runs only where the processor has the
// wide moves, as a run takes it.
TEST(RowCursorTest, SpellCodesAgreesWithItsWideTwin) {
  constexpr size_t kPiece = GeneTable::kPiece;
  constexpr uint32_t kLabels = 40, kClusters = 1u << GeneTable::kClusterBits;
  std::mt19937 rng(32);
  const auto pieces = [&](uint32_t count, std::vector<std::string>& texts) {
    std::vector<char> all(count * kPiece);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t size = rng() % kPiece;  // 0 to 31: the sizes that fit
      for (size_t b = 0; b < kPiece - 1; ++b) all[i * kPiece + b] = static_cast<char>(rng());
      all[i * kPiece + kPiece - 1] = static_cast<char>(size);
      texts.emplace_back(&all[i * kPiece], size);
    }
    return all;
  };
  std::vector<std::string> labelTexts, clusterTexts;
  const std::vector<char> labels = pieces(kLabels, labelTexts);
  const std::vector<char> clusters = pieces(kClusters, clusterTexts);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint32_t> codes(rng() % 50);
    std::string want;
    for (uint32_t& code : codes) {
      const uint32_t label = rng() % kLabels, cluster = rng() % kClusters;
      code = GeneTable::Code({label, cluster});
      want += labelTexts[label] + clusterTexts[cluster];
    }
    std::string plain(want.size() + kPiece, '\xA5'), wide = plain;
    const char* const plainEnd = GeneTable::SpellCodes(codes, labels, clusters, plain.data());
    ASSERT_EQ(std::string_view(plain.data(), static_cast<size_t>(plainEnd - plain.data())), want)
        << "round " << round;
    if (!WideMoves()) continue;
    const char* const wideEnd = GeneTable::SpellCodesWide(codes, labels, clusters, wide.data());
    ASSERT_EQ(std::string_view(wide.data(), static_cast<size_t>(wideEnd - wide.data())), want)
        << "round " << round;
  }
}

// The entries' loop trusts that every code names pieces that exist and
// that fit their texts; the checked build holds it to both, in either twin.
TEST(RowCursorTest, SpellCodesPastItsPiecesIsAnInternalFailure) {
  if (!kChecked) GTEST_SKIP() << "the checks are made in the checked build";
  constexpr size_t kPiece = GeneTable::kPiece;
  std::vector<char> labels(2 * kPiece, 'l'), clusters(kPiece, 'c');
  labels[kPiece - 1] = labels[2 * kPiece - 1] = 1;
  clusters[kPiece - 1] = 1;
  std::string out(4 * kPiece, '\0');
  const auto spell = [&](uint32_t label, uint32_t cluster) {
    const uint32_t code[] = {GeneTable::Code({label, cluster})};
    EXPECT_THROW(GeneTable::SpellCodes(code, labels, clusters, out.data()), InternalFailure);
    if (WideMoves()) {
      EXPECT_THROW(GeneTable::SpellCodesWide(code, labels, clusters, out.data()), InternalFailure);
    }
  };
  spell(2, 0);  // no such label
  spell(0, 1);  // no such cluster
  labels[2 * kPiece - 1] = static_cast<char>(GeneTable::kLong);
  spell(1, 0);  // a label too long for its piece
}

// Rows whose size passes 4 GiB, first in the bound that sizes most rows and
// then in full, at the fewest lines that take them there: a 32-bit host's
// size_t would wrap round to a small size, and the row would be spelled past
// its buffer's end.
TEST(RowCursorTest, RowSizesPastFourGiBDoNotWrap) {
  // 2^22 lines "A<TAB>1" and one line whose cluster makes the longest
  // entry 1 KiB: a bound of 2^22 KiB = 4 GiB for A's row, of 16 MiB.
  {
    constexpr size_t kLines = size_t{1} << 22;
    std::string load;
    while (load.size() < 4096) load += "A\t1\n";
    size_t left = kLines * 4;
    GeneTally tally;
    ASSERT_EQ(SegReader().TallyLines(
                  [&](std::span<char> buf) {
                    const size_t n = std::min({buf.size(), left, load.size()});
                    std::copy_n(load.begin(), n, buf.begin());
                    left -= n;
                    return static_cast<int64_t>(n);
                  },
                  "s", tally),
              ReadStatus::kOk);
    tally.StartFile("s");
    ASSERT_TRUE(tally.Add("B", std::string(1021, 'c')));
    std::string wantA = "A\t" + std::to_string(kLines) + "\t";
    wantA.reserve(wantA.size() + kLines * 4);
    for (size_t i = 0; i < kLines; ++i) wantA += "s:1|";
    wantA.back() = '\n';
    const std::vector<std::string> lines = Captured(std::move(tally).Finish()).lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0] == wantA) << lines[0].size() << " bytes, not " << wantA.size();
    EXPECT_EQ(lines[1], "B\t1\ts:" + std::string(1021, 'c') + "\n");
  }
  // 4,097 entries of a label of 1 MiB: a row of 4 GiB and 12 KiB, which no
  // 32-bit host can hold, and which ends the run as memory running out.
  if constexpr (sizeof(size_t) == 4) {
    const std::string label(size_t{1} << 20, 'L');
    GeneTally tally;
    tally.StartFile(label);
    for (int i = 0; i < 4097; ++i) ASSERT_TRUE(tally.Add("A", "1"));
    const GeneTable table = std::move(tally).Finish();
    RowCursor rows(table);
    EXPECT_THROW(rows.Next(), std::bad_alloc);
  }
}

TEST(RowCursorTest, OrderAgreesWithAPlainSortOfTheNames) {
  // Names are ordered by their first 16 bytes as numbers, the rest only on a
  // tie: random names that share long prefixes, hold NUL and high bytes, and
  // end on either side of the 16th byte, against a plain sort of strings.
  std::mt19937 rng(20261215);
  const std::string alphabet =
      "\0\x01"
      "AB\x7F\x80\xFF"s;
  const std::string shared = "ENSG000001415";
  std::set<std::string> names;
  GeneTally tally;
  tally.StartFile("s");
  for (int i = 0; i < 20000; ++i) {
    std::string name = rng() % 2 ? shared.substr(0, rng() % (shared.size() + 1)) : "";
    for (size_t n = rng() % 24; n > 0; --n) name += alphabet[rng() % alphabet.size()];
    if (names.insert(name).second) {
      ASSERT_TRUE(tally.Add(name, "1"));
    }
  }
  const GeneTable table = std::move(tally).Finish();
  std::vector<std::string> got;
  RowCursor rows(table);
  while (const Row* row = rows.Next()) got.emplace_back(row->name);
  EXPECT_EQ(got, std::vector<std::string>(names.begin(), names.end()));
  EXPECT_EQ(table.RowCount(), names.size());
}

TEST(RowCursorTest, LeavesOutNamesHoldingGENE) {
  GeneTally tally;
  for (std::string_view name : {"GENE", "GENEID", "xGENE2", "gene", "Gene", "gEnE", "GEN", "ENE"}) {
    Add(tally, "s", name, "1");
  }
  const GeneTable table = std::move(tally).Finish();
  EXPECT_EQ(Captured(table).All(),
            "gene\tclusterDist\tclusters\nENE\t1\ts:1\nGEN\t1\ts:1\nGene\t1\ts:1\n"
            "gEnE\t1\ts:1\ngene\t1\ts:1\n");
  EXPECT_EQ(table.RowCount(), 5u);
}

}  // namespace
}  // namespace segmerge
