// The fuzz target's properties, against the plain model, on every host the
// suite runs on: its corpus and random inputs of its own layout, so that the
// 32-bit, big-endian and Windows builds check what the fuzzer checks on
// x86-64. A broken property aborts the test binary.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "test_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace segmerge {
namespace {

namespace fs = std::filesystem;

int Feed(std::string_view input) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

TEST(FuzzReplayTest, CorpusHoldsItsProperties) {
  const fs::path corpus = fs::path(SEGMERGE_SOURCE_DIR) / "fuzz" / "corpus";
  int inputs = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(Feed(testing::Slurp(entry.path())), 0);
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

// Inputs from pieces that the rules turn on: tabs, both line ends, "GENE",
// names around the 16 and 20 bytes that heads and slots hold, odd bytes,
// and the files' separator; read in pieces of every size the first byte picks.
TEST(FuzzReplayTest, RandomInputsHoldTheirProperties) {
  const std::string_view pieces[] = {"\t",
                                     "\n",
                                     "\r",
                                     "\r\n",
                                     "GENE",
                                     "A",
                                     "b",
                                     "|",
                                     ":",
                                     "ENSG00000141510",
                                     "Endothelial (portal)",
                                     std::string_view("\0", 1),
                                     "\xFF",
                                     "\xFE\xFE\xFE",
                                     std::string_view("\0\0\0\0", 4)};
  std::mt19937 rng(34);
  for (int round = 0; round < 3000; ++round) {
    std::string input(1, static_cast<char>(rng()));
    for (size_t n = rng() % 120; n > 0; --n) input += pieces[rng() % std::size(pieces)];
    ASSERT_EQ(Feed(input), 0);
  }
}

}  // namespace
}  // namespace segmerge
