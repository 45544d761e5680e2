// Writes a directory of realistic SEG files for the benchmarks: N files of
// 1,000 lines (10 for "small"), genes drawn from a vocabulary of 25,000 with skewed (Zipf-like)
// frequencies, so that common genes appear in most files, and a file's genes
// grouped by cluster, as a clustering tool writes them. Two shapes:
//
//   symbols   gene symbols (TP53, ZNF512, ...) and cluster numbers, LF line
//             ends, led by "GENE\tcluster": 25 clusters of about 40 genes.
//             Nearly every line is under 16 bytes.
//   pipeline  what annotated single-cell pipelines write: Ensembl ids
//             (ENSG00000141510, a third of them with a version, .17), cell-type
//             labels with spaces and punctuation ("CD14+ Mono"), a score
//             column, a header "gene_id\tcluster\tavg_log2FC" and CR LF line
//             ends: 10 clusters of 100 genes. Lines are 25 to 45 bytes.
//   small     many small files, as a run of one file per cell type or per
//             donor gives: 10 lines of gene symbols, no header, LF line ends,
//             7 clusters, so that most lines bring a new sample:cluster entry.
//
// The same shape, N and seed give the same bytes on every run and host.
//
//   gen_segs [--shape symbols|pipeline|small] DIR N [SEED]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kVocabulary = 25000;

// splitmix64: small, fast and the same on every platform, unlike the
// standard library's distributions.
struct Rng {
  uint64_t s;
  uint64_t Next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
};

std::vector<std::string> Symbols(Rng& rng) {
  static const char* const kFamilies[] = {"ZNF",   "SLC",  "KRT",    "RPL", "RPS",
                                          "CD",    "TMEM", "KIAA",   "FAM", "OR",
                                          "ANKRD", "CCDC", "HIST1H", "MT-", "LINC"};
  std::set<std::string> seen;
  std::vector<std::string> words;
  while (static_cast<int>(words.size()) < kVocabulary) {
    std::string w;
    if (rng.Below(3) == 0) {
      w = kFamilies[rng.Below(std::size(kFamilies))] + std::to_string(1 + rng.Below(900));
    } else {
      const int letters = 2 + rng.Below(4);
      for (int i = 0; i < letters; ++i) w.push_back(static_cast<char>('A' + rng.Below(26)));
      if (rng.Below(4) != 0) w += std::to_string(1 + rng.Below(30));
      if (rng.Below(10) == 0) w += static_cast<char>('A' + rng.Below(6));
    }
    if (w.find("GENE") != std::string::npos) continue;
    if (seen.insert(w).second) words.push_back(w);
  }
  return words;
}

// Ensembl gene ids, each with the version its annotation carries, if any:
// the same gene is spelled the same way in every file of a run.
std::vector<std::string> EnsemblIds(Rng& rng) {
  std::set<std::string> seen;
  std::vector<std::string> words;
  while (static_cast<int>(words.size()) < kVocabulary) {
    char id[32];
    std::snprintf(id, sizeof id, "ENSG%011d", 100000 + rng.Below(200000));
    std::string w = id;
    if (!seen.insert(w).second) continue;
    if (rng.Below(3) == 0) {
      w += '.';
      w += std::to_string(1 + rng.Below(20));
    }
    words.push_back(w);
  }
  return words;
}

struct Shape {
  const char* header;                 // the first line, if any
  std::vector<std::string> clusters;  // the labels a file's clusters are drawn from
  int clustersPerFile;
  int genesPerFile;
  bool pipeline;  // cell-type labels drawn per file, scores, CR LF
};

Shape SymbolsShape(int genesPerFile, int clustersPerFile, const char* header) {
  Shape s{header, {}, clustersPerFile, genesPerFile, false};
  for (int c = 0; c < clustersPerFile; ++c) s.clusters.push_back(std::to_string(c));
  return s;
}

Shape PipelineShape() {
  return {"gene_id\tcluster\tavg_log2FC",
          {"CD14+ Mono",
           "CD16+ Mono",
           "Naive CD4 T",
           "Memory CD4 T",
           "CD8 TEM",
           "Treg",
           "MAIT",
           "gdT",
           "NK",
           "NK_CD56bright",
           "B naive",
           "B intermediate",
           "Plasmablast",
           "pDC",
           "cDC2",
           "Platelet",
           "Endothelial (LSEC)",
           "Endothelial (portal)",
           "Kupffer cells",
           "Hepatocytes (zone 1)",
           "Hepatocytes (zone 3)",
           "Cholangiocytes",
           "Stellate cells",
           "Erythroid"},
          10,
          999,
          true};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::string_view shapeName = "symbols";
  if (args.size() >= 2 && args[0] == "--shape") {
    shapeName = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() < 2 ||
      (shapeName != "symbols" && shapeName != "pipeline" && shapeName != "small")) {
    std::fprintf(stderr, "usage: gen_segs [--shape symbols|pipeline|small] DIR N [SEED]\n");
    return 2;
  }
  const std::filesystem::path dir(args[0]);
  const int files = std::atoi(std::string(args[1]).c_str());
  Rng rng{args.size() > 2 ? std::strtoull(std::string(args[2]).c_str(), nullptr, 10) : 20261215};
  std::filesystem::create_directories(dir);

  // With the header, 1,000 lines a file; the small files have none.
  const Shape shape = shapeName == "pipeline" ? PipelineShape()
                      : shapeName == "small"  ? SymbolsShape(10, 7, nullptr)
                                              : SymbolsShape(999, 25, "GENE\tcluster");
  const std::vector<std::string> words = shape.pipeline ? EnsemblIds(rng) : Symbols(rng);
  const char* const eol = shape.pipeline ? "\r\n" : "\n";
  // Zipf weights 1/(rank+10): the top genes show up in nearly every file,
  // the tail in a few.
  std::vector<double> cumulative(kVocabulary);
  double total = 0;
  for (int r = 0; r < kVocabulary; ++r) cumulative[r] = total += 1.0 / (r + 10);

  static const char* const kTissues[] = {"liver", "heart", "lung", "kidney", "brain", "spleen"};
  std::vector<int> pickedIn(kVocabulary, -1);
  std::vector<std::string> labels = shape.clusters;
  std::string text;
  for (int f = 0; f < files; ++f) {
    // A pipeline's sample has its own few cell types, in its own order.
    if (shape.pipeline) {
      for (size_t i = labels.size() - 1; i > 0; --i) {
        std::swap(labels[i], labels[static_cast<size_t>(rng.Below(static_cast<int>(i) + 1))]);
      }
    }
    text.clear();
    if (shape.header != nullptr) text.append(shape.header).append(eol);
    for (int line = 0; line < shape.genesPerFile;) {
      const double u = rng.Unit() * total;
      const int g = static_cast<int>(std::lower_bound(cumulative.begin(), cumulative.end(), u) -
                                     cumulative.begin());
      if (g >= kVocabulary || pickedIn[g] == f) continue;  // each gene once per file
      pickedIn[g] = f;
      const int cluster =
          std::min(shape.clustersPerFile - 1, line * shape.clustersPerFile / shape.genesPerFile);
      text += words[g];
      text += '\t';
      text += labels[static_cast<size_t>(cluster)];
      if (shape.pipeline) {
        char score[32];
        std::snprintf(score, sizeof score, "\t%.6f", 0.25 + 4.0 * rng.Unit());
        text += score;
      }
      text += eol;
      ++line;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s_r%05d_1000_SEGs.txt", kTissues[f % 6], f);
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  return 0;
}
