// The log of a tally's lines, in reading order: each line's gene id, and a
// switch before each stretch of lines that names the stretch's entry.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "checks.h"
#include "grow_array.h"
#include "host.h"
#include "large_array.h"

namespace segmerge {

// Kept in chunks, so that it grows without copying. A line costs one
// sequential write of its gene id. A switch is a word of all ones, never a
// gene id, and the entry's id after it. Gene ids are logged in 16-bit words
// while every id fits, which halves the log's memory; from the first gene
// that does not, in 32-bit words, in chunks of their own. A narrow chunk
// spells an entry id in two words, low half first.
class LineLog {
 public:
  // The ids below this are logged in narrow words.
  static constexpr uint32_t kNarrowGenes = 0xFFFF;
  // The ids below this can be logged at all: a tally takes no more genes.
  static constexpr uint32_t kMostGenes = 0xFFFFFFFF;

  // The lines logged from here on are of a stretch of entry `entry`.
  void StartStretch(uint32_t entry) {
    if (entry == logged_) return;
    // Inline: a small file starts a stretch every line or two.
    if (narrowBelow_ != 0) {
      LogSwitch(narrow_, entry);
    } else {
      LogSwitch(wide_, entry);
    }
    logged_ = entry;
  }
  // Logs a line of gene `gene`, of the stretch started last: a line that a
  // Cursor did not take, or one logged on its own.
  void Append(uint32_t gene) {
    if (gene < narrowBelow_ && narrow_.next != narrow_.end) [[likely]] {
      *narrow_.next++ = static_cast<uint16_t>(gene);
    } else if (wide_.next != wide_.end) [[likely]] {
      *wide_.next++ = gene;
    } else {
      AppendInNewChunk(gene);
    }
  }
  void Append(uint32_t gene, uint32_t entry) {
    StartStretch(entry);
    Append(gene);
  }

  // Makes room for `lines` lines and a switch before each, in the current
  // chunk, or in a new one when the current one has too little left: a
  // Cursor then appends them without testing for room.
  void Reserve(size_t lines) {
    const size_t words = lines * (1 + kSwitchWords<uint16_t>);
    if (narrowBelow_ == 0) return;
    if (static_cast<size_t>(narrow_.end - narrow_.next) < words) [[unlikely]]
      NewChunk(narrow_, words);
    if (static_cast<size_t>(narrow_.ready - narrow_.next) < words) [[unlikely]]
      Ready(narrow_, words);
  }
  // For a caller that appends many lines in a row and keeps where the log
  // writes next in registers meanwhile: it reserves room for them, takes a
  // Cursor,
  // appends through it while Append returns true (never, once the log is
  // wide), and hands it back with Resume before any other call on the log.
  class Cursor {
   public:
    bool Append(uint32_t gene) {
      if (gene >= narrowBelow_) return false;
      CheckRule(next_ < end_, "a cursor appends only within the room reserved for it");
      *next_++ = static_cast<uint16_t>(gene);
      return true;
    }

   private:
    friend class LineLog;
    uint16_t* next_;
    uint16_t* end_;
    uint32_t narrowBelow_;
  };
  Cursor TakeCursor() const {
    Cursor c;
    c.next_ = narrow_.next;
    c.end_ = narrow_.end;
    c.narrowBelow_ = narrowBelow_;
    return c;
  }
  void Resume(const Cursor& cursor) { narrow_.next = cursor.next_; }

  // Reads the log back in order, and for each line stores its entry at
  // grouped[next[gene]++], or valueOf[entry] in its place when `valueOf` is
  // given; frees each chunk once it is read. `next` has a place for every
  // gene logged, and `grouped` one for every line. `Place` is uint32_t when
  // every line's place fits in it, which halves the places that each line
  // reads and writes, or uint64_t.
  template <typename Place>
  void Scatter(std::span<Place> next, std::span<uint32_t> grouped,
               const uint32_t* valueOf = nullptr) &&;
  // From this many places on, Scatter fetches a line's place some lines
  // before it stores there: 8 MiB, more than the caches near a core hold.
  static constexpr size_t kFetchAheadFrom = (size_t{8} << 20) / sizeof(uint32_t);
  // A chunk's first size, and the largest it doubles to: two huge pages.
  static constexpr size_t kFirstChunkBytes = size_t{64} << 10;
  static constexpr size_t kLargestChunkBytes = 2 * kHugePageBytes;

 private:
  // A switch's word, and its words in all: the switch, then its entry id in
  // as many words as it takes.
  template <typename Word>
  static constexpr Word kSwitch = static_cast<Word>(~Word{0});
  template <typename Word>
  static constexpr size_t kSwitchWords = 1 + sizeof(uint32_t) / sizeof(Word);
  static_assert(kSwitch<uint16_t> >= kNarrowGenes, "no narrow gene id is a switch");
  static_assert(kSwitch<uint32_t> >= kMostGenes, "no gene id is a switch");
  static constexpr uint32_t kNoEntry = ~uint32_t{0};

  template <typename Word>
  struct Chunk {
    LargeArray<Word> words;
    size_t used = 0;
  };
  template <typename Word>
  struct Chunks {
    std::vector<Chunk<Word>> full;  // every chunk but the last
    LargeArray<Word> last;          // the chunk being written, up to `next`
    Word* next = nullptr;
    Word* end = nullptr;
    Word* ready = nullptr;  // up to here, `last` has resident pages
  };

  void AppendInNewChunk(uint32_t gene);
  // Makes the pages of the current chunk resident for `words` words past
  // `next` and a window more, or as far as the chunk goes.
  template <typename Word>
  static void Ready(Chunks<Word>& chunks, size_t words) {
    const size_t room = static_cast<size_t>(chunks.end - chunks.next);
    const size_t ahead = std::min(room, std::max(words, kPrefaultAhead / sizeof(Word)));
    host::Prefault(chunks.next, ahead * sizeof(Word));
    chunks.ready = chunks.next + ahead;
  }
  // A chunk with room for `words` at least, after the current one.
  template <typename Word>
  static void NewChunk(Chunks<Word>& chunks, size_t words = 0);
  template <typename Word>
  static void LogSwitch(Chunks<Word>& chunks, uint32_t entry) {
    // A switch and its entry id stay in one chunk.
    if (static_cast<size_t>(chunks.end - chunks.next) < kSwitchWords<Word>) [[unlikely]]
      NewChunk(chunks);
    *chunks.next++ = kSwitch<Word>;
    for (size_t half = 0; half + 1 < kSwitchWords<Word>; ++half) {
      *chunks.next++ = static_cast<Word>(entry >> (8 * sizeof(Word) * half));
    }
  }
  // `value` carries a stretch from one chunk into the next. `kFetchAhead`:
  // whether each line's place is fetched some lines before it is stored.
  template <bool kFetchAhead, typename Word, typename Place>
  static void Scatter(const Word* words, const Word* end, uint32_t& value, std::span<Place> next,
                      std::span<uint32_t> grouped, const uint32_t* valueOf);
  template <bool kFetchAhead, typename Word, typename Place>
  static void Scatter(Chunks<Word>& chunks, uint32_t& value, std::span<Place> next,
                      std::span<uint32_t> grouped, const uint32_t* valueOf);

  Chunks<uint16_t> narrow_;  // the log's chunks in 16-bit words,
  Chunks<uint32_t> wide_;    // then in 32-bit words, once a gene needs them
  // Genes below this go in narrow words: kNarrowGenes until the log widens,
  // then 0.
  uint32_t narrowBelow_ = kNarrowGenes;
  uint32_t logged_ = kNoEntry;  // the entry of the stretch being logged
};

}  // namespace segmerge
