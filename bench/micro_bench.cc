// The cost of each stage of a run, in nanoseconds per input line, so that a
// change to the hot path shows which stage it moved:
//
//   build/bench/micro_bench DIR [ROUNDS]
//
// Each stage is timed on its own, the fastest of ROUNDS (default 9), and
// printed as one row of a Markdown table:
//   files      listing the directory and deriving every file's label;
//   syscalls   opening, reading (4096 bytes a load) and closing every file;
//   scan       finding the lines of every load and their first two fields;
//   tally      looking every line up, counting it and logging it, with each
//              file's entries: the tally of the files in memory, less scan;
//   sort and grouping
//              ordering the genes by name, and placing every line's entry
//              under its gene, the genes in that order;
//   rows       choosing the genes that get a row, in name order, and
//              spelling their rows out, without writing them;
//   write      one write of each row to /dev/null.
// And what the names' index buys, on the gene names of every line, already
// scanned: looking each up and counting it in segmerge's TextIndex, and in a
// std::unordered_map from the names to their counts.
//
//   build/bench/micro_bench --crafted [ROUNDS]
//
// Gene names crafted to flood the names' index: 30,000 names "G" and eight
// hex digits whose hashes under one fixed key share their low 14 bits, the
// groups of the index as a run starts it, in 2 million lines; beside 30,000
// ordinary names of the same shape in as many lines. Each is tallied from
// memory, from the scan to the table, under the run's own key, and under
// the key that the names were crafted for, which shows what they would cost
// if the hash were the same on every run (timed once: it takes seconds).
// One row each, in ns per line and as a ratio to the ordinary names.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "file_label.h"
#include "gene_tally.h"
#include "host.h"
#include "line_scan.h"
#include "padded_text.h"
#include "seg_list.h"
#include "seg_read.h"
#include "text_index.h"

namespace {

using segmerge::GeneTable;
using segmerge::GeneTally;

// A file's label and bytes; the bytes are followed by the slack that the
// scan reads past a load.
struct SegFile {
  std::string label;
  segmerge::PaddedBuffer padded;
  std::string_view bytes() const { return padded.Text(); }
};

// The fastest of `rounds` runs of `stage`, in seconds. `stage` may do work
// before the part timed and tell where the timed part starts and ends.
using Clock = std::chrono::steady_clock;
double Fastest(int rounds, const std::function<double()>& stage) {
  double best = std::numeric_limits<double>::max();
  for (int r = 0; r < rounds; ++r) best = std::min(best, stage());
  return best;
}
double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Feeds a file held in memory to the tally as the host's reads would.
bool TallyFromMemory(const SegFile& file, segmerge::SegReader& reader, GeneTally& tally) {
  std::string_view left = file.bytes();
  return segmerge::ReadStatus::kOk == reader.TallyLines(
                                          [&](std::span<char> buf) {
                                            const size_t n = std::min(buf.size(), left.size());
                                            std::memcpy(buf.data(), left.data(), n);
                                            left.remove_prefix(n);
                                            return static_cast<int64_t>(n);
                                          },
                                          file.label, tally);
}

// Hashes a name, stored or borrowed, so that a map of strings is looked up
// by view without a copy.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

GeneTable TallyAll(const std::vector<SegFile>& files) {
  GeneTally tally;
  segmerge::SegReader reader;
  for (const SegFile& f : files) {
    if (!TallyFromMemory(f, reader, tally)) std::abort();
  }
  return std::move(tally).Finish();
}

// 2 million lines of the names `names`, in turn, 1,000 to a cluster.
SegFile LinesOf(const std::vector<std::string>& names) {
  constexpr size_t kLines = 2000000;
  std::string bytes;
  for (size_t i = 0; i < kLines; ++i) {
    bytes.append(names[i % names.size()]).append("\t");
    bytes.append(std::to_string(i / 1000 % 25)).append("\n");
  }
  SegFile file{"crafted", {}};
  file.padded.Assign({bytes});
  return file;
}

int Crafted(int rounds) {
  constexpr size_t kNames = 30000;
  constexpr uint64_t kLowBits = (uint64_t{1} << 14) - 1;
  const segmerge::HashKey crafted;  // the fixed key
  std::vector<std::string> ordinary, flood;
  // Half a billion names are tried for the flood: each is spelled and
  // hashed by hand, with no call.
  char name[9] = {'G'};
  for (uint32_t i = 0; ordinary.size() < kNames || flood.size() < kNames; ++i) {
    for (int d = 0; d < 8; ++d) name[8 - d] = "0123456789abcdef"[i >> (4 * d) & 15];
    const std::string_view view(name, sizeof name);
    if (ordinary.size() < kNames) ordinary.emplace_back(view);
    if (flood.size() < kNames &&
        (segmerge::KeyHash(segmerge::HeadOf(view), view, crafted) & kLowBits) == 0) {
      flood.emplace_back(view);
    }
  }
  struct Shape {
    const char* what;
    SegFile file;
  } shapes[] = {{"ordinary names", LinesOf(ordinary)}, {"crafted names", LinesOf(flood)}};
  std::puts(
      "| names | hash key | lines | ns per line | against ordinary names |\n"
      "|---|---|---:|---:|---:|");
  double base = 0;
  for (const Shape& shape : shapes) {
    // The crafted key only for the crafted names, and once: it takes seconds.
    for (const bool runKey : {true, false}) {
      if (!runKey && &shape == &shapes[0]) continue;
      segmerge::SegReader reader;
      const double t = Fastest(runKey ? rounds : 1, [&] {
        const auto start = Clock::now();
        GeneTally tally = runKey ? GeneTally() : GeneTally(segmerge::TextIndex::kMaxTexts, crafted);
        if (!TallyFromMemory(shape.file, reader, tally)) std::abort();
        const GeneTable table = std::move(tally).Finish();
        const double seconds = Since(start);
        if (table.size() != kNames) std::abort();
        return seconds;
      });
      const double perLine = t * 1e9 / 2e6;
      if (base == 0) base = perLine;
      std::printf("| %s | %s | 2000000 | %.1f | %.2f× |\n", shape.what,
                  runKey ? "the run's own" : "the one they were crafted for", perLine,
                  perLine / base);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: micro_bench DIR [ROUNDS]\n       micro_bench --crafted [ROUNDS]\n", stderr);
    return 2;
  }
  if (std::string_view(argv[1]) == "--crafted") return Crafted(argc > 2 ? std::atoi(argv[2]) : 5);
  const std::string segDir = std::string("./") + argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;

  // Files are opened as the program opens them: by name, in the held directory.
  const segmerge::host::Directory dir(segDir);
  const segmerge::ListResult listing = segmerge::ListDir(dir, segmerge::kSegSuffix);
  if (listing.error != 0) return 1;
  const segmerge::DirLabels labels(segDir);
  std::vector<SegFile> files;
  for (const std::string_view name : listing.names) {
    std::string bytes;
    segmerge::host::InFile in;
    if (in.Open(dir, name) != 0) return 1;
    std::array<char, 65536> buf;
    for (int64_t n; (n = in.Read(buf)) > 0;) bytes.append(buf.data(), static_cast<size_t>(n));
    SegFile f;
    labels.Into(name, f.label);
    f.padded.Assign({bytes});
    files.push_back(std::move(f));
  }
  size_t lines = 0;
  for (const SegFile& f : files)
    lines += static_cast<size_t>(std::count(f.bytes().begin(), f.bytes().end(), '\n'));

  const double listAndLabels = Fastest(rounds, [&] {
    const auto start = Clock::now();
    const segmerge::host::Directory held(segDir);
    const segmerge::ListResult again = segmerge::ListDir(held, segmerge::kSegSuffix);
    const segmerge::DirLabels each(segDir);
    size_t labelBytes = 0;
    std::string label;
    for (const std::string_view name : again.names) {
      each.Into(name, label);
      labelBytes += label.size();
    }
    const double t = Since(start);
    if (labelBytes == 0 && !again.names.empty()) std::abort();
    return t;
  });
  const double syscalls = Fastest(rounds, [&] {
    const auto start = Clock::now();
    std::array<char, 4096> buf;
    size_t total = 0;
    for (const std::string_view name : listing.names) {
      segmerge::host::InFile in;
      if (in.Open(dir, name) != 0) std::abort();
      for (int64_t n; (n = in.Read(buf)) > 0;) total += static_cast<size_t>(n);
    }
    const double t = Since(start);
    if (total == 0 && !files.empty()) std::abort();
    return t;
  });
  // Every load's lines, as the scan finds them.
  std::vector<segmerge::SegLine> found(segmerge::kScanMaxLines);
  const auto scanLoads = [&](const SegFile& f, const auto& take) {
    const segmerge::PaddedText all = f.padded.Text();
    for (size_t at = 0; at < all.size();) {
      const segmerge::PaddedText load = all.Sub(at, std::min(segmerge::kScanMax, all.size() - at));
      const segmerge::Scanned scanned =
          segmerge::ScanLines(load, std::span<segmerge::SegLine, segmerge::kScanMaxLines>(found));
      take(std::span(found).first(scanned.lines));
      // A line cut by the load's end goes on in the next, as a reader carries it.
      at += scanned.bytes == 0 ? load.size() : scanned.bytes;
    }
  };
  const double scan = Fastest(rounds, [&] {
    size_t fields = 0;
    const auto start = Clock::now();
    for (const SegFile& f : files) {
      scanLoads(f, [&](std::span<const segmerge::SegLine> lines) { fields += lines.size(); });
    }
    const double t = Since(start);
    if (fields == 0 && lines != 0) std::abort();
    return t;
  });
  // One reader for every file, as a run keeps it.
  segmerge::SegReader reader;
  const double scanAndTally = Fastest(rounds, [&] {
    GeneTally tally;
    const auto start = Clock::now();
    for (const SegFile& f : files) {
      if (!TallyFromMemory(f, reader, tally)) std::abort();
    }
    return Since(start);
  });
  const double grouping = Fastest(rounds, [&] {
    GeneTally tally;
    for (const SegFile& f : files) {
      if (!TallyFromMemory(f, reader, tally)) std::abort();
    }
    const auto start = Clock::now();
    const GeneTable table = std::move(tally).Finish();
    const double t = Since(start);
    if (table.size() == 0 && lines != 0) std::abort();
    return t;
  });
  const GeneTable table = TallyAll(files);
  size_t tableBytes = 0;
  const double formed = Fastest(rounds, [&] {
    tableBytes = 0;
    const auto start = Clock::now();
    segmerge::RowCursor rows(table);
    while (const segmerge::Row* row = rows.Next()) tableBytes += row->line.size();
    return Since(start);
  });
  const int devNull = ::open("/dev/null", O_WRONLY);
  const double written = Fastest(rounds, [&] {
    const auto start = Clock::now();
    bool ok = true;
    segmerge::RowCursor rows(table);
    while (const segmerge::Row* row = rows.Next()) {
      ok = ::write(devNull, row->line.data(), row->line.size()) ==
               static_cast<ssize_t>(row->line.size()) &&
           ok;
    }
    if (!ok) std::abort();
    return Since(start);
  });

  // Every line's gene name, as the scan finds them.
  std::vector<segmerge::SegLine> scannedLines;
  for (const SegFile& f : files) {
    scanLoads(f, [&](std::span<const segmerge::SegLine> lines) {
      scannedLines.insert(scannedLines.end(), lines.begin(), lines.end());
    });
  }
  std::vector<std::string_view> names;
  for (const segmerge::SegLine& l : scannedLines) names.push_back(l.segName);
  const double textIndex = Fastest(rounds, [&] {
    segmerge::TextIndex index;
    std::vector<uint64_t> hashes;
    std::vector<uint32_t> candidates;
    const auto start = Clock::now();
    // In batches the size of a load's lines, in two steps, as the tally does.
    constexpr size_t kBatch = 400;
    for (size_t from = 0; from < scannedLines.size(); from += kBatch) {
      const size_t n = std::min(kBatch, scannedLines.size() - from);
      hashes.resize(n);
      candidates.resize(n);
      const segmerge::TextIndex::Finder finder = index.Candidates();
      for (size_t i = 0; i < n; ++i) {
        const segmerge::SegLine& l = scannedLines[from + i];
        hashes[i] = index.Hash(l.nameHead, l.segName);
        candidates[i] = finder.Candidate(hashes[i]);
      }
      for (size_t i = 0; i < n; ++i) {
        const segmerge::SegLine& l = scannedLines[from + i];
        if (!index.CountIfHolds(candidates[i], l.nameHead, l.segName)) {
          index.Intern(l.segName, l.nameHead, hashes[i]);
        }
      }
    }
    const double t = Since(start);
    if (index.size() == 0 && !names.empty()) std::abort();
    return t;
  });
  const double unorderedMap = Fastest(rounds, [&] {
    std::unordered_map<std::string, uint64_t, NameHash, std::equal_to<>> counts;
    const auto start = Clock::now();
    for (const std::string_view name : names) {
      auto it = counts.find(name);
      if (it == counts.end()) it = counts.emplace(std::string(name), 0).first;
      ++it->second;
    }
    const double t = Since(start);
    if (counts.empty() && !names.empty()) std::abort();
    return t;
  });

  const double perLine = 1e9 / static_cast<double>(std::max<size_t>(lines, 1));
  std::puts(
      "| directory | files | lines | list and labels | syscalls | scan | tally | sort and grouping "
      "| rows | write | lookup: TextIndex | lookup: unordered_map |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|");
  std::printf("| %s | %zu | %zu | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f |\n",
              argv[1], files.size(), lines, listAndLabels * perLine, syscalls * perLine,
              scan * perLine, (scanAndTally - scan) * perLine, grouping * perLine, formed * perLine,
              (written - formed) * perLine, textIndex * perLine, unorderedMap * perLine);
  std::fprintf(stderr, "table: %zu bytes\n", tableBytes);
  return 0;
}
