#include "line_log.h"

#include <algorithm>
#include <bit>

#include "simd.h"

namespace segmerge {

template <typename Word>
void LineLog::NewChunk(Chunks<Word>& chunks, size_t words) {
  // Chunks start small, for the many runs over a few files, and double up to
  // whole huge pages: a log of megabytes in small pages costs a page fault
  // every 4 KiB, more than its bytes cost to write. A huge page is resident
  // once touched, so the last chunk's unused part costs at most one of them.
  constexpr size_t kFirstWords = kFirstChunkBytes / sizeof(Word);
  constexpr size_t kDoublings = std::bit_width(kLargestChunkBytes / kFirstChunkBytes) - 1;
  static_assert(kFirstChunkBytes << kDoublings == kLargestChunkBytes);
  if (chunks.last.size() != 0) {
    const auto used = static_cast<size_t>(chunks.next - chunks.last.data());
    chunks.full.push_back({std::move(chunks.last), used});
  }
  chunks.last =
      LargeArray<Word>(std::max(words, kFirstWords << std::min(chunks.full.size(), kDoublings)));
  chunks.next = chunks.last.data();
  chunks.end = chunks.next + chunks.last.size();
  chunks.ready = chunks.next;
}

// For LogSwitch, inline in the header.
template void LineLog::NewChunk(Chunks<uint16_t>& chunks, size_t words);
template void LineLog::NewChunk(Chunks<uint32_t>& chunks, size_t words);

void LineLog::AppendInNewChunk(uint32_t gene) {
  if (gene < narrowBelow_) {
    NewChunk(narrow_);
    *narrow_.next++ = static_cast<uint16_t>(gene);
    return;
  }
  // The log widens, for good; the stretch goes on in the wide words without
  // a new switch.
  narrowBelow_ = 0;
  if (wide_.next == wide_.end) NewChunk(wide_);
  *wide_.next++ = gene;
}

template <bool kFetchAhead, typename Word, typename Place>
void LineLog::Scatter(const Word* words, const Word* end, uint32_t& value, std::span<Place> next,
                      std::span<uint32_t> grouped, const uint32_t* valueOf) {
  // The place of the line kAhead words on is fetched as this one is stored.
  // A word there that is a switch or an entry id, not a gene, is taken for
  // the last gene: a fetch wasted, never a read past `next`. At a few
  // nanoseconds a line, 32 lines give a fetch about the time that memory
  // takes to answer; 8, 16 and 64 measured the same, within the noise.
  constexpr size_t kAhead = 32;
  const Word* const fetchEnd = end - std::min(static_cast<size_t>(end - words), kAhead);
  const size_t lastGene = next.size() - 1;
  Place* const place = next.data();
  uint32_t* const to = grouped.data();
  // The stretch's value in a local, which no store to `grouped` can change,
  // so that it stays in a register.
  uint32_t stretchValue = value;
  for (;;) {
    // A stretch at a time: its lines are gene ids up to the next switch.
    const Word* const stretchEnd = FindWord(words, end, kSwitch<Word>);
    for (; words != stretchEnd; ++words) {
      if (kFetchAhead && words < fetchEnd) {
        Prefetch(to + place[std::min<size_t>(words[kAhead], lastGene)]);
      }
      CheckRule(*words <= lastGene && place[*words] < grouped.size(),
                "the scatter places each line within the grouped lines");
      to[place[*words]++] = stretchValue;
    }
    if (words == end) break;
    uint32_t entry = 0;
    for (size_t half = 0; half < sizeof(uint32_t) / sizeof(Word); ++half) {
      entry |= static_cast<uint32_t>(*++words) << (8 * sizeof(Word) * half);
    }
    ++words;
    stretchValue = valueOf != nullptr ? valueOf[entry] : entry;
  }
  value = stretchValue;
}

template <bool kFetchAhead, typename Word, typename Place>
void LineLog::Scatter(Chunks<Word>& chunks, uint32_t& value, std::span<Place> next,
                      std::span<uint32_t> grouped, const uint32_t* valueOf) {
  for (Chunk<Word>& chunk : chunks.full) {
    Scatter<kFetchAhead>(chunk.words.data(), chunk.words.data() + chunk.used, value, next, grouped,
                         valueOf);
    chunk = Chunk<Word>();  // hand the memory back as we go
  }
  Scatter<kFetchAhead>(chunks.last.data(), static_cast<const Word*>(chunks.next), value, next,
                       grouped, valueOf);
  chunks = Chunks<Word>();
}

template <typename Place>
void LineLog::Scatter(std::span<Place> next, std::span<uint32_t> grouped,
                      const uint32_t* valueOf) && {
  // Each line's entry goes to its gene's next place. In a table larger than
  // the processor's caches, each such store waits for memory, and the place
  // of a line further on is fetched meanwhile, so that the waits overlap; in
  // a smaller one, the stores find their places in the cache, and fetching
  // them too would only cost instructions.
  uint32_t value = 0;
  // The last chunks' room past their last word is resident, if it shares a
  // huge page with words, and is given back before `grouped` is written:
  // with both at their largest, this is the run's peak of memory.
  host::Discard(narrow_.next, static_cast<size_t>(narrow_.end - narrow_.next) * sizeof(uint16_t));
  host::Discard(wide_.next, static_cast<size_t>(wide_.end - wide_.next) * sizeof(uint32_t));
  // Every place of `grouped` is written. In small pages, they are made
  // resident in one call, rather than a fault each; in huge pages, a fault
  // takes 2 MiB, and the pages are left to come as the places fill, while
  // the log's first chunks are given back.
  if (grouped.size_bytes() < kHugePageBytes) host::Prefault(grouped.data(), grouped.size_bytes());
  if (next.empty()) {
    // No gene, so no line: at most a switch, with nothing to place.
    narrow_ = {};
    wide_ = {};
  } else if (grouped.size() >= kFetchAheadFrom) {
    Scatter<true>(narrow_, value, next, grouped, valueOf);
    Scatter<true>(wide_, value, next, grouped, valueOf);
  } else {
    Scatter<false>(narrow_, value, next, grouped, valueOf);
    Scatter<false>(wide_, value, next, grouped, valueOf);
  }
  narrowBelow_ = kNarrowGenes;
  logged_ = kNoEntry;
}

template void LineLog::Scatter(std::span<uint32_t> next, std::span<uint32_t> grouped,
                               const uint32_t* valueOf) &&;
template void LineLog::Scatter(std::span<uint64_t> next, std::span<uint32_t> grouped,
                               const uint32_t* valueOf) &&;

}  // namespace segmerge
