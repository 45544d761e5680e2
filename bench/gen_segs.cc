// Writes a directory of realistic SEG files for the benchmarks: N files of
// 1,000 lines, led by "GENE\tcluster", about 25 clusters of about 40 genes
// each, genes drawn from a vocabulary of 25,000 gene-like symbols with skewed
// (Zipf-like) frequencies so that common genes appear in most files.
// The same N and seed give the same bytes on every run.
//
//   gen_segs DIR N [SEED]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kVocabulary = 25000;
constexpr int kLinesPerFile = 1000;  // the header included
constexpr int kClusters = 25;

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

std::vector<std::string> Vocabulary(Rng& rng) {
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen_segs DIR N [SEED]\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const int files = std::atoi(argv[2]);
  Rng rng{argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20261215};
  std::filesystem::create_directories(dir);

  const std::vector<std::string> words = Vocabulary(rng);
  // Zipf weights 1/(rank+10): the top genes show up in nearly every file,
  // the tail in a few.
  std::vector<double> cumulative(kVocabulary);
  double total = 0;
  for (int r = 0; r < kVocabulary; ++r) cumulative[r] = total += 1.0 / (r + 10);

  static const char* const kTissues[] = {"liver", "heart", "lung", "kidney", "brain", "spleen"};
  std::vector<int> pickedIn(kVocabulary, -1);
  std::string text;
  for (int f = 0; f < files; ++f) {
    text = "GENE\tcluster\n";
    for (int line = 1; line < kLinesPerFile;) {
      const double u = rng.Unit() * total;
      const int g = static_cast<int>(std::lower_bound(cumulative.begin(), cumulative.end(), u) -
                                     cumulative.begin());
      if (g >= kVocabulary || pickedIn[g] == f) continue;  // each gene once per file
      pickedIn[g] = f;
      // Clusters of about 40 genes, in order, as a clustering tool writes them.
      const int cluster = std::min(kClusters - 1, (line - 1) * kClusters / (kLinesPerFile - 1));
      text += words[g];
      text += '\t';
      text += std::to_string(cluster);
      text += '\n';
      ++line;
    }
    char name[64];
    std::snprintf(name, sizeof name, "%s_r%05d_1000_SEGs.txt", kTissues[f % 6], f);
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  return 0;
}
