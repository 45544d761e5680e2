#include "gene_tally.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "test_util.h"

namespace segmerge {
namespace {

using namespace std::string_view_literals;
using testing::Clusters;
using testing::Dump;

struct File {
  std::string_view label;
  std::vector<std::pair<std::string_view, std::string_view>> lines;  // gene, cluster
};

// Lines for AddLines, as the scan leaves them: each field followed by
// bytes that may be read past it and must not be taken in. The bytes stay in
// `store`.
std::vector<SegLine> ScannedLines(
    const std::vector<std::pair<std::string_view, std::string_view>>& fields, PaddedBuffer& store) {
  std::string bytes;
  std::vector<size_t> at;
  for (const auto& [gene, cluster] : fields) {
    at.push_back(bytes.size());
    bytes.append(gene).append(kSlack, 'g');
    at.push_back(bytes.size());
    bytes.append(cluster).append(kSlack, 'c');
  }
  store.Assign({bytes});
  const PaddedText all = store.Text();
  std::vector<SegLine> lines;
  for (size_t i = 0; i < fields.size(); ++i) {
    lines.emplace_back(all.Sub(at[2 * i], fields[i].first.size()),
                       all.Sub(at[2 * i + 1], fields[i].second.size()));
  }
  return lines;
}

std::string TallyOf(const std::vector<File>& files) {
  GeneTally tally;
  for (const File& f : files) {
    tally.StartFile(f.label);
    for (const auto& [gene, cluster] : f.lines) EXPECT_TRUE(tally.Add(gene, cluster));
  }
  return Dump(std::move(tally));
}

TEST(GeneTallyTest, CountsAndListsEntriesInReadingOrder) {
  EXPECT_EQ(TallyOf({{"liverA", {{"TP53", "3"}, {"MYC", "1"}, {"TP53", "5"}}},
                     {"liverB", {{"TP53", "3"}, {"TP53", "3"}}}}),  // repeats are kept
            "TP53\t4\tliverA:3|liverA:5|liverB:3|liverB:3\nMYC\t1\tliverA:1\n");
}

TEST(GeneTallyTest, EntriesBelongToTheFileTheyWereReadIn) {
  // The same cluster in the next file, and a file's label seen twice.
  EXPECT_EQ(TallyOf({{"a", {{"G", "1"}, {"G", "2"}}},
                     {"b", {{"G", "1"}, {"H", "2"}}},
                     {"a", {{"G", "2"}}},
                     {"", {}},
                     {"c", {{"H", "1"}}}}),
            "G\t4\ta:1|a:2|b:1|a:2\nH\t2\tb:2|c:1\n");
}

TEST(GeneTallyTest, KeysAndFieldsAreBytesTakenAsTheyStand) {
  EXPECT_EQ(TallyOf({{"a", {{"tp53", "1"}, {"TP53", "1"}}},
                     {"", {{"", ""}}},
                     {"p:q|r", {{"", "x|y:z"}}},
                     {"f", {{"N\0L"sv, "c"}, {"N\0M"sv, "c"}, {"\xFF%s", "\0"sv}}}}),
            "tp53\t1\ta:1\nTP53\t1\ta:1\n\t2\t:|p:q|r:x|y:z\nN\0L\t1\tf:c\nN\0M\t1\tf:c\n"
            "\xFF%s\t1\tf:\0\n"sv);
}

TEST(GeneTallyTest, OneGeneInManyFiles) {
  GeneTally tally;
  std::string want;
  for (int i = 0; i < 20000; ++i) {
    const std::string label = "s" + std::to_string(i), cluster = std::to_string(i % 25);
    tally.StartFile(label);
    ASSERT_TRUE(tally.Add("ACTB", cluster));
    if (i > 0) want += '|';
    want += label + ":" + cluster;
  }
  const GeneTable table = std::move(tally).Finish();
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table.Count(0), 20000);
  EXPECT_EQ(Clusters(table, 0), want);
}

TEST(GeneTallyTest, StretchesOfOneEntryLongerThanALogChunk) {
  // Lines of one cluster between lines of others, enough to fill the log's
  // first chunks: the long stretch goes on across them, without a switch at
  // their start.
  constexpr int kLines = 6 * LineLog::kFirstChunkBytes / sizeof(uint16_t);
  GeneTally tally;
  tally.StartFile("s");
  std::vector<std::pair<std::string_view, std::string_view>> fields = {{"C", "0"}};
  for (int i = 0; i < kLines; ++i) fields.emplace_back(i % 2 == 0 ? "A" : "B", "1");
  fields.emplace_back("A", "2");
  PaddedBuffer store;
  ASSERT_TRUE(tally.AddLines(ScannedLines(fields, store)));
  const GeneTable table = std::move(tally).Finish();
  ASSERT_EQ(table.size(), 3u);  // C, A, B
  const std::string a = Clusters(table, 1), b = Clusters(table, 2);
  std::string want;
  for (int i = 0; i < kLines / 2; ++i) want += "s:1|";
  EXPECT_EQ(table.Count(1), kLines / 2 + 1);
  EXPECT_EQ(a, want + "s:2");
  EXPECT_EQ(table.Count(2), kLines / 2);
  want.pop_back();
  EXPECT_EQ(b, want);
}

TEST(GeneTallyTest, GenesPastNarrowIdsKeepTheirEntries) {
  // Gene ids are logged in narrow words while they fit: the gene past them
  // widens the log in the middle of a stretch of one cluster, which goes on
  // after it.
  constexpr int kGenes = LineLog::kNarrowGenes + 5000;
  GeneTally tally;
  std::vector<std::string> want(kGenes);
  for (int pass = 0; pass < 2; ++pass) {
    tally.StartFile(pass == 0 ? "s" : "t");
    for (int i = 0; i < kGenes; ++i) {
      const std::string gene = "g" + std::to_string(i);
      const std::string cluster = std::to_string((i + pass * 500) / 1000);
      ASSERT_TRUE(tally.Add(gene, cluster));
      want[i] += (pass == 0 ? "s:" : "|t:") + cluster;
    }
  }
  const GeneTable table = std::move(tally).Finish();
  ASSERT_EQ(table.size(), static_cast<size_t>(kGenes));
  for (int i = 0; i < kGenes; ++i) {
    ASSERT_EQ(Clusters(table, i), want[i]) << "gene " << i;
    ASSERT_EQ(table.Count(i), 2);
  }
}

TEST(GeneTallyTest, ManyClusterLabelsOfEveryLengthKeepTheirEntries) {
  // Hundreds of labels, more than the tally remembers by their heads, so
  // that they displace one another; labels that fill the head exactly; and
  // long labels that share their head, the same size, and differ past it.
  std::vector<std::string> labels;
  for (int i = 0; i < 600; ++i) labels.push_back(std::to_string(i));
  for (int i = 0; i < 40; ++i) labels.push_back("c" + std::string(15 + i % 5, 'x') + char('a' + i));
  for (int i = 0; i < 40; ++i) labels.push_back(std::string(20, 'L') + "tail" + char('a' + i));
  std::mt19937 random(7);
  GeneTally tally;
  std::map<std::string, size_t> geneOf;
  std::vector<std::string> want;
  for (int file = 0; file < 30; ++file) {
    const std::string label = "f" + std::to_string(file);
    tally.StartFile(label);
    std::vector<std::pair<std::string, std::string>> fields;
    for (int line = 0; line < 500; ++line) {
      const std::string& cluster = labels[random() % labels.size()];
      // Runs of one to three lines of a label, as clustering tools write them.
      for (unsigned k = random() % 3; k-- > 0;) {
        fields.emplace_back("g" + std::to_string(random() % 300), cluster);
      }
    }
    std::vector<std::pair<std::string_view, std::string_view>> views(fields.begin(), fields.end());
    PaddedBuffer store;
    ASSERT_TRUE(tally.AddLines(ScannedLines(views, store)));
    for (const auto& [gene, cluster] : fields) {
      const auto [at, added] = geneOf.emplace(gene, want.size());
      if (added) want.emplace_back();
      want[at->second] += (want[at->second].empty() ? "" : "|") + label + ":" + cluster;
    }
  }
  const GeneTable table = std::move(tally).Finish();
  ASSERT_EQ(table.size(), want.size());
  for (size_t g = 0; g < want.size(); ++g) {
    EXPECT_EQ(Clusters(table, g), want[g]) << "gene " << std::string_view(table.Name(g));
  }
}

TEST(GeneTallyTest, RefusesLinesPastItsSizeAndEveryLineAfter) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string_view, std::string_view>> lines;
  } cases[] = {
      {"a fourth gene name", {{"A", "1"}, {"B", "1"}, {"C", "1"}, {"D", "1"}, {"A", "1"}}},
      {"a fourth entry", {{"A", "1"}, {"A", "2"}, {"A", "3"}, {"A", "4"}, {"A", "1"}}},
  };
  for (const Case& c : cases) {
    GeneTally tally(3);
    tally.StartFile("s");
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(tally.Add(c.lines[i].first, c.lines[i].second), i < 3) << c.what << " " << i;
    }
    // Taken together, the lines before the one that does not fit are tallied.
    GeneTally batch(3);
    batch.StartFile("s");
    PaddedBuffer store;
    EXPECT_FALSE(batch.AddLines(ScannedLines(c.lines, store))) << c.what;
    EXPECT_EQ(Dump(std::move(batch)), Dump(std::move(tally))) << c.what;
  }
}

}  // namespace
}  // namespace segmerge
