#include "tally.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "name_order.h"

namespace segmerge {

namespace {

// The names' index starts with room for the genes of a genome, a few tens of
// thousands, so that it seldom grows; it costs memory only where names land.
constexpr size_t kExpectedNames = size_t{1} << 15;

}  // namespace

GeneTally::GeneTally(uint32_t maxKeys, const HashKey& hashKey)
    : names_(maxKeys, kExpectedNames, hashKey),
      clusters_(maxKeys, 32, hashKey),
      knownClusters_(size_t{1} << kKnownClusterBits),
      maxEntries_(maxKeys) {}

void GeneTally::StartFile(std::string_view prefix) {
  // kNoId, past four billion files, makes the file's first line fill the tally.
  label_ = labels_.Append({prefix, ":"});
  lastEntry_ = TextIndex::kNoId;
}

// A known label's slot in knownClusters_, by its head: the head's words
// folded and multiplied, the product's top bits.
inline size_t GeneTally::KnownSlot(const KeyHead& head) {
  return static_cast<size_t>(
      ((head.front ^ std::rotl(head.middle, 21) ^ head.back) * 0x9E3779B97F4A7C15ull) >>
      (64 - kKnownClusterBits));
}

uint32_t GeneTally::InternCluster(std::string_view cluster) {
  const KeyHead head = HeadAt(cluster.data(), cluster.size());
  const uint32_t part = clusters_.Intern(cluster, head, clusters_.Hash(head, cluster));
  if (part == TextIndex::kNoId) return part;
  knownClusters_[KnownSlot(head)] = {head, part};
  if (part == entryOf_.size()) entryOf_.emplace_back();
  return part;
}

bool GeneTally::StartRun(std::string_view cluster) {
  // The label comes with the slack of a line's fields. One that its slot
  // does not hold, or longer than a head, is looked up in full, out of the
  // way of the known labels' path.
  const KeyHead head = HeadAt(cluster.data(), cluster.size());
  const KnownCluster& knownCluster = knownClusters_[KnownSlot(head)];
  const uint32_t part = knownCluster.head == head && cluster.size() <= kKeyHeadBytes
                            ? knownCluster.part
                            : InternCluster(cluster);
  if (part == TextIndex::kNoId || label_ == TextIndex::kNoId) return false;
  FileEntry& known = entryOf_[part];
  if (known.label != label_) {  // the cluster label is new in this file
    if (entries_.size() >= maxEntries_) return false;
    known = {label_, static_cast<uint32_t>(entries_.size())};
    entries_.push_back({label_, part});
  }
  // The label as the index keeps it, unchanged until the next new label.
  lastCluster_ = clusters_.Key(part);
  lastEntry_ = known.entry;
  log_.StartRun(lastEntry_);
  return true;
}

uint32_t GeneTally::AddName(const SegLine& line) {
  return names_.Intern(line.segName, line.nameHead, names_.Hash(line.nameHead, line.segName));
}

bool GeneTally::Add(std::string_view segName, std::string_view cluster) {
  padded_.assign(segName).append(kScanSlack, '\0');
  const size_t clusterAt = padded_.size();
  padded_.append(cluster).append(kScanSlack, '\0');
  const SegLine line(std::string_view(padded_).substr(0, segName.size()),
                     std::string_view(padded_).substr(clusterAt, cluster.size()));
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
  // the previous line's cluster label: the run's label is held in registers.
  ShortTextMatcher run;
  if (lastEntry_ != TextIndex::kNoId) run = ShortTextMatcher(lastCluster_);
  for (size_t i = 0; i < n; ++i) {
    if (!run.Matches(line[i].cluster)) [[unlikely]] {
      if (lastEntry_ == TextIndex::kNoId || !SamePadded(line[i].cluster, lastCluster_)) {
        log_.Resume(cursor);
        const bool started = StartRun(line[i].cluster);
        cursor = log_.TakeCursor();
        if (!started) {
          full_ = true;
          return false;
        }
        run = ShortTextMatcher(lastCluster_);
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

GeneTable GeneTally::Finish() && {
  GeneTable table;
  const auto genes = static_cast<uint32_t>(names_.size());
  // The genes by name: rows are spelled in that order, and each gene's lines
  // are placed in it, so that the rows read them in one sweep.
  std::vector<uint32_t>& byName = table.byName_;
  byName.reserve(genes);
  for (uint32_t g = 0; g < genes; ++g) byName.push_back(g);
  SortByName(
      byName, [&](uint32_t gene) { return names_.Key(gene); },
      [&](uint32_t gene) {
        const KeyHead& head = names_.Head(gene);
        return NamePrefix::FromWords(head.front, head.middle);
      });
  // Each gene's lines are placed after those of the genes before it, in
  // reading order: a stable counting sort, whose counts were kept as the
  // lines came. next[g] is where gene g's next line goes, from where its
  // lines begin to where they end. Every value of these arrays is written
  // before it is read.
  uint32_t* const rankOf = table.rankOf_.Extend(genes);
  GrowArray<uint64_t> next;
  next.Extend(genes);
  uint64_t lines = 0;
  for (uint32_t rank = 0; rank < genes; ++rank) {
    const uint32_t g = byName[rank];
    rankOf[g] = rank;
    next[g] = lines;
    lines += names_.Count(g);
  }
  // The indexes' slots are not needed to read the table back.
  names_.EndLookups();
  clusters_.EndLookups();
  table.segClusters_ = LargeArray<uint32_t>(lines);
  table.coded_ = labels_.size() <= GeneTable::kCodedLabels &&
                 clusters_.size() <= (size_t{1} << GeneTable::kClusterBits);
  std::vector<uint32_t> codes;
  if (table.coded_) {
    codes.reserve(entries_.size());
    for (const Entry& e : entries_) codes.push_back(e.label << GeneTable::kClusterBits | e.cluster);
    entries_ = {};  // the codes say it all, in half the memory
  }
  std::move(log_).Scatter({next.data(), genes},
                          {table.segClusters_.data(), table.segClusters_.size()},
                          table.coded_ ? codes.data() : nullptr);
  // Where each gene's lines end, those of the gene after it by name begin.
  uint64_t* const start = table.clusterStart_.Extend(size_t{genes} + 1);
  start[0] = 0;
  for (uint32_t rank = 0; rank < genes; ++rank) start[rank + 1] = next[byName[rank]];
  table.names_ = std::move(names_);
  table.labels_ = std::move(labels_);
  table.clusters_ = std::move(clusters_);
  table.entries_ = std::move(entries_);
  table.MakeSlots();
  return table;
}

namespace {

// Puts `text`, then `end` if it is not 0, in the slot at `slot` when they fit.
void FillSlot(char* slot, size_t size, unsigned char tooLong, std::string_view text, char end) {
  const size_t n = text.size() + (end != 0);
  if (n >= size) {
    slot[size - 1] = static_cast<char>(tooLong);
    return;
  }
  std::memcpy(slot, text.data(), text.size());
  if (end != 0) slot[text.size()] = end;
  slot[size - 1] = static_cast<char>(n);
}

}  // namespace

void GeneTable::MakeSlots() {
  size_t longestLabel = 0, longestCluster = 0;
  labelSlots_.assign(MemorySize(labels_.size(), kSlot), '\0');
  for (uint32_t l = 0; l < labels_.size(); ++l) {
    FillSlot(&labelSlots_[l * kSlot], kSlot, kLong, labels_.Text(l), 0);
    longestLabel = std::max(longestLabel, labels_.Text(l).size());
  }
  clusterSlots_.assign(MemorySize(clusters_.size(), kSlot), '\0');
  for (uint32_t c = 0; c < clusters_.size(); ++c) {
    FillSlot(&clusterSlots_[c * kSlot], kSlot, kLong, clusters_.Key(c), '|');
    longestCluster = std::max(longestCluster, clusters_.Key(c).size() + 1);
  }
  longestEntry_ = longestLabel + longestCluster;
}

uint64_t GeneTable::ClustersSize(size_t gene) const {
  const auto [begin, end] = Entries(gene);
  if (begin == end) return 0;
  // Each entry with its "|", less the last "|".
  uint64_t size = 0;
  for (const uint32_t* id = begin; id != end; ++id) {
    const Entry entry = coded_ ? Decode(*id) : entries_[*id];
    const auto label = static_cast<unsigned char>(labelSlots_[entry.label * kSlot + kSlot - 1]);
    const auto cluster =
        static_cast<unsigned char>(clusterSlots_[entry.cluster * kSlot + kSlot - 1]);
    size = AddSizes(size, label != kLong ? label : labels_.Text(entry.label).size());
    size = AddSizes(size, cluster != kLong ? cluster : clusters_.Key(entry.cluster).size() + 1);
  }
  return size - 1;
}

char* GeneTable::SpellLong(Entry entry, char* p) const {
  const std::string_view labelText = labels_.Text(entry.label);
  const std::string_view clusterText = clusters_.Key(entry.cluster);
  p = std::copy(labelText.begin(), labelText.end(), p);
  p = std::copy(clusterText.begin(), clusterText.end(), p);
  *p++ = '|';
  return p;
}

void GeneTable::AppendClusters(size_t gene, std::string& out) const {
  const size_t at = out.size();
  out.resize(MemorySize(AddSizes(AddSizes(at, ClustersSize(gene)), TextIndex::kKeySlack)));
  out.resize(static_cast<size_t>(SpellClusters(gene, out.data() + at) - out.data()));
}

}  // namespace segmerge
