// In-memory micro-benchmarks of the stages of a run, for profiling changes to
// the hot paths without the noise of the file system:
//
//   build/bench/micro_bench DIR     (DIR: a generated directory of SEG files)
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "report.h"
#include "seg_list.h"
#include "seg_read.h"
#include "tally.h"

namespace {

std::vector<std::pair<std::string, std::string>> files;  // label, contents

void Load(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator(dir)) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    std::ifstream f(p, std::ios::binary);
    // Labelled as segmerge labels them: the name less the suffix.
    files.emplace_back(segmerge::RemoveAll(p.filename().string(), segmerge::kSegSuffix),
                       std::string(std::istreambuf_iterator<char>(f),
                                   std::istreambuf_iterator<char>()));
  }
}

segmerge::GeneTally TallyAll() {
  segmerge::GeneTally tally;
  for (const auto& [label, content] : files) {
    std::string_view left = content;
    segmerge::TallyLines(
        [&](std::span<char> buf) {
          const size_t n = std::min(buf.size(), left.size());
          std::memcpy(buf.data(), left.data(), n);
          left.remove_prefix(n);
          return static_cast<int64_t>(n);
        },
        label, tally);
  }
  return tally;
}

void BM_Tally(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TallyAll());
}
BENCHMARK(BM_Tally)->Unit(benchmark::kMillisecond);

void BM_Finish(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    segmerge::GeneTally tally = TallyAll();
    state.ResumeTiming();
    benchmark::DoNotOptimize(std::move(tally).Finish());
  }
}
BENCHMARK(BM_Finish)->Unit(benchmark::kMillisecond);

void BM_Report(benchmark::State& state) {
  const segmerge::GeneTable table = TallyAll().Finish();
  size_t bytes = 0;
  for (auto _ : state) {
    segmerge::WriteReport(table, [&](std::string_view line) {
      bytes += line.size();
      return true;
    });
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: micro_bench DIR [benchmark flags]\n");
    return 2;
  }
  Load(argv[1]);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
