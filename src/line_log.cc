#include "line_log.h"

#include <algorithm>

namespace segmerge {

template <typename Word>
void LineLog::NewChunk(std::vector<Chunk<Word>>& chunks) {
  // Chunks start small, for the many runs over a few files, and grow to a
  // huge page.
  constexpr size_t kFirstWords = (size_t{64} << 10) / sizeof(Word);  // 64 KiB, doubling to 2 MiB
  chunks.push_back({LargeArray<Word>(kFirstWords << std::min<size_t>(chunks.size(), 5)), 0});
}
template void LineLog::NewChunk(std::vector<Chunk<uint16_t>>&);
template void LineLog::NewChunk(std::vector<Chunk<uint32_t>>&);

template <typename Word>
void LineLog::Scatter(std::vector<Chunk<Word>>& chunks, uint32_t& entry, uint64_t* next,
                      uint32_t* placed) {
  constexpr Word kMark = static_cast<Word>(~Word{0});
  for (Chunk<Word>& chunk : chunks) {
    const Word* const words = chunk.words.data();
    for (size_t i = 0; i < chunk.used; ++i) {
      if (words[i] == kMark) {
        entry = 0;
        for (size_t half = 0; half < sizeof(uint32_t) / sizeof(Word); ++half) {
          entry |= static_cast<uint32_t>(words[++i]) << (8 * sizeof(Word) * half);
        }
      } else {
        placed[next[words[i]]++] = entry;
      }
    }
    chunk = Chunk<Word>{};  // hand the memory back as we go
  }
}

void LineLog::Scatter(uint64_t* next, uint32_t* placed) && {
  uint32_t entry = 0;
  Scatter(narrow_, entry, next, placed);
  Scatter(wide_, entry, next, placed);
  narrow_.clear();
  wide_.clear();
  logged_ = kNoEntry;
}

}  // namespace segmerge
