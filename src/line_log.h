// The log of a tally's lines, in reading order: each line's gene id, and the
// entry of each run of lines that share one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "large_array.h"

namespace segmerge {

// Kept in chunks, so that it grows without copying. A line costs one
// sequential write of its gene id, whatever its gene and however long its
// entry. A cluster's genes are written together, so lines come in runs that
// share one entry: the entry is logged once before each run, as a mark (a
// word of all ones, never a gene id) followed by the entry's id.
//
// Gene ids are logged in 16-bit words while every id fits, which halves the
// log's memory; from the first gene that does not, in 32-bit words, in
// chunks of their own. A narrow chunk spells an entry id in two words, low
// half first.
class LineLog {
 public:
  // Logs a line of gene `gene` whose entry is `entry`.
  void Append(uint32_t gene, uint32_t entry) {
    if (wide_.empty() && gene < kNarrowGenes) [[likely]] {
      Append(narrow_, gene, entry);
    } else {
      Append(wide_, gene, entry);
    }
  }

  // Reads the log back in order, and for each line stores its entry at
  // placed[next[gene]++]; frees each chunk once it is read.
  void Scatter(uint64_t* next, uint32_t* placed) &&;

 private:
  static constexpr uint32_t kNarrowGenes = 0xFFFF;  // ids below it fit a narrow word
  static constexpr uint32_t kNoEntry = ~uint32_t{0};

  template <typename Word>
  struct Chunk {
    LargeArray<Word> words;
    size_t used = 0;
  };

  template <typename Word>
  void Append(std::vector<Chunk<Word>>& chunks, uint32_t gene, uint32_t entry) {
    constexpr size_t kRunWords = 1 + sizeof(uint32_t) / sizeof(Word);
    const bool newRun = entry != logged_;
    // A run's mark and its entry id stay in one chunk.
    if (chunks.empty() ||
        chunks.back().used + (newRun ? kRunWords + 1 : 1) > chunks.back().words.size()) {
      NewChunk(chunks);
    }
    Chunk<Word>& chunk = chunks.back();
    Word* const words = chunk.words.data();
    if (newRun) {
      words[chunk.used++] = static_cast<Word>(~Word{0});
      for (size_t half = 0; half < sizeof(uint32_t) / sizeof(Word); ++half) {
        words[chunk.used++] = static_cast<Word>(entry >> (8 * sizeof(Word) * half));
      }
      logged_ = entry;
    }
    words[chunk.used++] = static_cast<Word>(gene);
  }
  template <typename Word>
  static void NewChunk(std::vector<Chunk<Word>>& chunks);
  // `entry` carries a run from one chunk into the next.
  template <typename Word>
  static void Scatter(std::vector<Chunk<Word>>& chunks, uint32_t& entry, uint64_t* next,
                      uint32_t* placed);

  std::vector<Chunk<uint16_t>> narrow_;  // the log's chunks in 16-bit words,
  std::vector<Chunk<uint32_t>> wide_;    // then in 32-bit words
  uint32_t logged_ = kNoEntry;           // the entry of the run being logged
};

}  // namespace segmerge
