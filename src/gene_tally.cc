#include "gene_tally.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "name_order.h"

namespace segmerge {

namespace {

// The names' index starts with room for the genes of a genome, a few tens of
// thousands, so that it seldom grows; it costs memory only where names land.
constexpr size_t kExpectedNames = size_t{1} << 15;

static_assert(TextIndex::kMaxTexts <= LineLog::kMostGenes, "the log takes every gene's id");

}  // namespace

GeneTally::GeneTally(uint32_t maxTexts, const HashKey& hashKey)
    : names_(maxTexts, kExpectedNames, hashKey),
      clusters_(maxTexts, TextIndex::kFewTexts, hashKey),
      knownClusters_(size_t{1} << kKnownClusterBits),
      maxEntries_(maxTexts) {}

void GeneTally::StartFile(std::string_view filePrefix) {
  // kNoId, past four billion files, makes the file's first line fill the tally.
  label_ = labels_.Append({filePrefix, ":"});
  lastEntry_ = TextIndex::kNoId;
}

uint32_t GeneTally::InternCluster(PaddedText cluster, const TextHead& head, uint64_t headHash) {
  const uint32_t id =
      clusters_.Intern(cluster, head, KeyHash(headHash, cluster, clusters_.hashKey()));
  if (id == TextIndex::kNoId) return id;
  knownClusters_[headHash >> (64 - kKnownClusterBits)] = {head, id};
  if (id == entryOf_.size()) entryOf_.emplace_back();
  return id;
}

bool GeneTally::StartStretch(PaddedText cluster) {
  // A cluster that is not known, or longer than a head, is looked up in
  // full, out of the way of the known clusters' path.
  const TextHead head = HeadAt(cluster);
  const uint64_t headHash = HeadHash(head, clusters_.hashKey());
  const KnownCluster& knownCluster = knownClusters_[headHash >> (64 - kKnownClusterBits)];
  const uint32_t id = knownCluster.head == head && cluster.size() <= kHeadBytes
                          ? knownCluster.id
                          : InternCluster(cluster, head, headHash);
  if (id == TextIndex::kNoId || label_ == TextIndex::kNoId) return false;
  FileEntry& known = entryOf_[id];
  if (known.label != label_) {  // the cluster is new in this file
    if (entries_.size() >= maxEntries_) return false;
    known = {label_, static_cast<uint32_t>(entries_.size())};
    entries_.push_back({label_, id});
  }
  lastCluster_ = clusters_.Text(id);
  lastEntry_ = known.entry;
  log_.StartStretch(lastEntry_);
  return true;
}

uint32_t GeneTally::AddName(const SegLine& line) {
  return names_.Intern(line.segName, line.nameHead, names_.Hash(line.nameHead, line.segName));
}

bool GeneTally::Add(std::string_view segName, std::string_view cluster) {
  // The name's slack is the cluster's bytes, then the buffer's own.
  padded_.Assign({segName, cluster});
  const PaddedText fields = padded_.Text();
  const SegLine line(fields.Sub(0, segName.size()), fields.Sub(segName.size(), cluster.size()));
  return AddLines({&line, 1});
}

bool GeneTally::AddLines(std::span<const SegLine> lines) {
  if (full_) return lines.empty();
  // Sized once for the most lines of a load, never filled in advance.
  if (candidates_.size() < lines.size()) candidates_.resize(std::max(lines.size(), kScanMaxLines));
  // A file names genes from all over the names' index, so most lookups wait
  // on memory, twice: for the name's slots, then for the record they point
  // at. Every line's slots are read first, and its record fetched; then
  // each line is tallied with its record at hand.
  const SegLine* const line = lines.data();
  const size_t n = lines.size();
  uint32_t* const candidate = candidates_.data();
  const TextIndex::Finder finder = names_.Candidates();
  uint32_t* found = candidate;
  const HashKey hashKey = names_.hashKey();  // in registers for the batch
  for (const SegLine& l : lines) {
    *found++ = finder.Candidate(KeyHash(l.nameHead, l.segName, hashKey));
  }
  log_.Reserve(n);
  LineLog::Cursor cursor = log_.TakeCursor();
  // Clustering tools write a cluster's genes together, so most lines repeat
  // the previous line's cluster: the stretch's cluster is held in registers.
  ShortTextMatcher stretch;
  if (lastEntry_ != TextIndex::kNoId) stretch = ShortTextMatcher(lastCluster_);
  for (size_t i = 0; i < n; ++i) {
    if (!stretch.Matches(line[i].cluster)) [[unlikely]] {
      if (lastEntry_ == TextIndex::kNoId || !SamePadded(line[i].cluster, lastCluster_)) {
        log_.Resume(cursor);
        const bool started = StartStretch(line[i].cluster);
        cursor = log_.TakeCursor();
        if (!started) {
          full_ = true;
          return false;
        }
        stretch = ShortTextMatcher(lastCluster_);
      }
    }
    uint32_t gene = candidate[i];
    if (!names_.CountIfHolds(gene, line[i].nameHead, line[i].segName)) [[unlikely]] {
      gene = AddName(line[i]);
      if (gene == TextIndex::kNoId) {
        log_.Resume(cursor);
        full_ = true;
        return false;
      }
    }
    if (!cursor.Append(gene)) [[unlikely]] {
      log_.Resume(cursor);
      log_.Append(gene);
      cursor = log_.TakeCursor();
    }
  }
  log_.Resume(cursor);
  return true;
}

std::vector<uint32_t> GeneTally::GenesByName() const {
  // Rows are spelled in this order, and each gene's lines are placed in it,
  // so that the rows read them in one sweep. The sort reads each name's
  // first bytes from its head in the names' index, where they already are.
  return SortedByName<uint32_t>(
      names_.size(), [&](uint32_t gene) { return std::string_view(names_.Text(gene)); },
      [&](uint32_t gene) { return SortWords(names_.Head(gene)); });
}

template <typename Place>
void GeneTally::PlaceLines(const std::vector<uint32_t>& byName, GroupedLines& grouped,
                           const uint32_t* valueOf, GrowArray<Place>& next) {
  // Each gene's lines go after those of the genes before it, in reading
  // order: a stable counting sort, whose counts were kept as the lines came.
  // next[g] is where gene g's next line goes; every value is written before
  // it is read, and once every line is placed, it is where the gene's lines
  // end.
  const auto genes = static_cast<uint32_t>(byName.size());
  next.Extend(genes);
  Place lines = 0;
  for (const uint32_t g : byName) {
    next[g] = lines;
    const uint64_t count = names_.Count(g);
    CheckRule(count <= std::numeric_limits<Place>::max() - lines,
              "every line's place fits in the places' type");
    lines += static_cast<Place>(count);
  }
  std::move(log_).Scatter(std::span<Place>(next.data(), genes),
                          {grouped.refs.data(), grouped.refs.size()}, valueOf);
}

GroupedLines GeneTally::GroupLines(std::vector<uint32_t> byName) {
  GroupedLines grouped;
  uint64_t lines = 0;
  for (uint32_t g = 0; g < names_.size(); ++g) lines += names_.Count(g);
  // The indexes' slots are not needed to read the table back, nor is any
  // room for more texts.
  names_.EndLookups();
  clusters_.EndLookups();
  labels_.Settle();
  // The entries give back the room that their doubling left before the
  // grouped refs are had, which with the log make the run's peak.
  grouped.coded = GeneTable::Codable(labels_.size(), clusters_.size());
  GrowArray<uint32_t> codes;
  if (grouped.coded) {
    // The codes say it all, in half the memory, which they take from the
    // entries in place.
    codes = std::move(entries_).Recoded<uint32_t>(GeneTable::Code);
  } else {
    entries_.Fit();
  }
  grouped.refs = LargeArray<uint32_t>(lines);
  // Places of 32 bits while every line's place fits in them: half the
  // memory that the scatter reads and writes at every line.
  const uint32_t* const valueOf = grouped.coded ? codes.data() : nullptr;
  if (lines > UINT32_MAX) {
    PlaceLines(byName, grouped, valueOf, grouped.wideEnds);
  } else {
    PlaceLines(byName, grouped, valueOf, grouped.ends);
  }
  grouped.byName = std::move(byName);
  return grouped;
}

GeneTable GeneTally::Finish() && {
  GroupedLines grouped = GroupLines(GenesByName());
  return GeneTable(std::move(names_), std::move(labels_), std::move(clusters_), std::move(entries_),
                   std::move(grouped));
}

}  // namespace segmerge
