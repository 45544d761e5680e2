// The processor's words and vectors, in one place, as the host's services
// are: the unaligned loads by which names and labels are compared and hashed
// a word at a time, the one table of masks that cuts such words to a text,
// the order in which words compare as their bytes do, the fetch hint, the
// wide moves that are chosen at run time, and the vector operations. Each
// vector operation is one function whose processor test stands once, in its
// body, beside a plain twin that every processor runs and the tests hold the
// vector path to. The vectors are the ones every processor of a kind has:
// SSE2 on x86-64, NEON on little-endian aarch64; every other processor takes
// the plain twins.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#define SEGMERGE_SSE2 1
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>  // the wide moves' intrinsics, compiled for AVX alone
#endif
#elif defined(__aarch64__) && defined(__ARM_NEON) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define SEGMERGE_NEON 1
#endif

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace segmerge {

inline uint64_t Load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline uint32_t Load4(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// For each n up to kMaskBytes, the bytes that keep the first n of a text's
// first kMaskBytes, loaded in words or vectors at the same offsets as the
// text: 0xFF for each byte kept, 0 past it. Byte for byte, so they serve
// either byte order.
inline constexpr size_t kMaskBytes = 32;
struct alignas(kMaskBytes) FirstBytesMask {
  char bytes[kMaskBytes];
};
inline constexpr auto kFirstBytes = [] {
  std::array<FirstBytesMask, kMaskBytes + 1> masks{};
  for (size_t n = 0; n <= kMaskBytes; ++n) {
    for (size_t i = 0; i < n; ++i) masks[n].bytes[i] = static_cast<char>(0xFF);
  }
  return masks;
}();

// A word as loaded from memory, made to compare as its bytes do: its bytes
// swapped where the host puts the first byte lowest, one instruction.
inline uint64_t BigEndian(uint64_t x) {
  if constexpr (std::endian::native == std::endian::big) return x;
#if defined(__cpp_lib_byteswap)
  return std::byteswap(x);
#else
  return __builtin_bswap64(x);  // GCC and Clang
#endif
}

// The position of the lowest set bit of a word that is not zero. The compilers
// count into an int, which they widen again, and break a dependency that
// the count does not have with one more instruction, a few times a line in
// the scan: on x86-64 the count is made on the whole register. (TZCNT reads
// as BSF, with the same result for a word that is not zero, on processors
// older than BMI1.)
inline size_t LowestBitPlain(uint64_t nonzero) {
  return static_cast<size_t>(__builtin_ctzll(nonzero));
}
inline size_t LowestBit(uint64_t nonzero) {
#if defined(__x86_64__)
  uint64_t position;
  __asm__("tzcnt %1, %0" : "=r"(position) : "rm"(nonzero) : "cc");
  return position;
#else
  return LowestBitPlain(nonzero);
#endif
}

// A hint to fetch memory that will be read or written soon, so that many
// waits for memory overlap instead of coming one after another.
inline void Prefetch(const void* p) { __builtin_prefetch(p); }

// Where the LF and the tab bytes of one block of kBlock bytes stand: bit i of
// `lf` (of `tab`) is set when byte i is an LF (a tab). The scan marks a
// load's bytes a block at a time.
inline constexpr size_t kBlock = 64;
inline void MarkBlockPlain(const char* block, uint64_t& lf, uint64_t& tab) {
  lf = tab = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    lf |= static_cast<uint64_t>(block[i] == '\n') << i;
    tab |= static_cast<uint64_t>(block[i] == '\t') << i;
  }
}
#if defined(SEGMERGE_NEON)
namespace simd {
// NEON has no movemask: each byte of a compare's result is 0 or 0xFF. Each
// keeps one bit of its position in its group of eight, and three rounds of
// pairwise adds sum every group of eight into one byte, so that the 64
// results of four compares fold into the 64 bits of one word, byte i at
// bit i.
inline uint64_t BitsOf(uint8x16_t c0, uint8x16_t c1, uint8x16_t c2, uint8x16_t c3) {
  static const uint8_t kBit[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bit = vld1q_u8(kBit);
  const uint8x16_t s01 = vpaddq_u8(vandq_u8(c0, bit), vandq_u8(c1, bit));
  const uint8x16_t s23 = vpaddq_u8(vandq_u8(c2, bit), vandq_u8(c3, bit));
  const uint8x16_t s = vpaddq_u8(s01, s23);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(s, s)), 0);
}
}  // namespace simd
#endif
inline void MarkBlock(const char* block, uint64_t& lf, uint64_t& tab) {
#if defined(SEGMERGE_SSE2)
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i tabs = _mm_set1_epi8('\t');
  lf = tab = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    lf |= static_cast<uint64_t>(
              static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lineFeed))))
          << (16 * i);
    tab |=
        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tabs))))
        << (16 * i);
  }
#elif defined(SEGMERGE_NEON)
  const auto* b = reinterpret_cast<const uint8_t*>(block);
  const uint8x16_t v0 = vld1q_u8(b), v1 = vld1q_u8(b + 16), v2 = vld1q_u8(b + 32),
                   v3 = vld1q_u8(b + 48);
  const uint8x16_t lineFeed = vdupq_n_u8('\n'), tabs = vdupq_n_u8('\t');
  lf = simd::BitsOf(vceqq_u8(v0, lineFeed), vceqq_u8(v1, lineFeed), vceqq_u8(v2, lineFeed),
                    vceqq_u8(v3, lineFeed));
  tab =
      simd::BitsOf(vceqq_u8(v0, tabs), vceqq_u8(v1, tabs), vceqq_u8(v2, tabs), vceqq_u8(v3, tabs));
#else
  MarkBlockPlain(block, lf, tab);
#endif
}

// Moves of 32 bytes. Every processor moves them in pieces (two 16-byte
// moves with SSE2); many x86-64 processors have 32-byte moves (AVX), which no
// build may assume, since a release starts on every x86-64 processor. So the
// choice is made at run time, once a table: a loop that moves with
// Move32Wide is a function of its own, marked SEGMERGE_WIDE_MOVES so that it
// is compiled for those moves, beside a twin that moves with Move32, and it
// is called only where WideMoves() is true. Elsewhere the wide moves are the
// plain ones.
inline void Move32(char* to, const char* from) { std::memcpy(to, from, 32); }
#if defined(__x86_64__) && defined(__GNUC__)  // GCC's and Clang's
#define SEGMERGE_WIDE_MOVES __attribute__((target("avx")))
// Asked of the processor itself, with no runtime library's help (the
// compilers' __builtin_cpu_supports needs one that not every toolchain
// links): AVX, and a system that keeps the vector registers' upper halves
// across switches (XCR0's bits 1 and 2).
inline bool WideMoves() {
  static const bool wide = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    if ((ecx & bit_AVX) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6) == 6;
  }();
  return wide;
}
SEGMERGE_WIDE_MOVES inline void Move32Wide(char* to, const char* from) {
  // The compilers tuned for every processor move a memcpy of 32 bytes in
  // two halves even where AVX is allowed; these are one load and one store.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
}
#else
#define SEGMERGE_WIDE_MOVES
inline bool WideMoves() { return false; }
inline void Move32Wide(char* to, const char* from) { Move32(to, from); }
#endif

// Sixteen bytes, aligned so that a vector takes them from memory in one load.
struct alignas(16) Bytes16 {
  char bytes[16] = {};
};

// Whether the 16 bytes at `p`, kept where the 16 bytes of `mask` (aligned to
// 16) are 0xFF and zero where they are 0, are those of `text`: a short text
// against a pattern of its first bytes, in one compare of all sixteen.
inline bool SameMasked16Plain(const char* p, const Bytes16& text, const char* mask) {
  const char* const t = text.bytes;
  const char* const m = mask;
  return (((Load8(p) & Load8(m)) ^ Load8(t)) | ((Load8(p + 8) & Load8(m + 8)) ^ Load8(t + 8))) == 0;
}
inline bool SameMasked16(const char* p, const Bytes16& text, const char* mask) {
#if defined(SEGMERGE_SSE2)
  // The pattern's two vectors come straight from memory into the and and
  // the compare, which keeps the tally's general registers free.
  const __m128i bytes = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(mask)));
  const __m128i same =
      _mm_cmpeq_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(text.bytes)));
  return _mm_movemask_epi8(same) == 0xFFFF;
#else
  return SameMasked16Plain(p, text, mask);
#endif
}

// Whether the 4-byte `word` occurs in the `size` bytes at `text`, which are
// followed by kWord4ReadsPast readable bytes: a search for "GENE" in a gene
// name. The vector path reads as far as its last start's sixteen bytes, and
// the three after them.
inline constexpr size_t kWord4ReadsPast = 16;
inline bool HoldsWord4Plain(const char* text, size_t size, std::string_view word) {
  return std::string_view(text, size).find(word.substr(0, 4)) != std::string_view::npos;
}
inline bool HoldsWord4(const char* text, size_t size, std::string_view word) {
#if defined(SEGMERGE_SSE2)
  // Sixteen starts at once, where a library search would stop at each
  // occurrence of the word's first byte, as it does at the "G" of every
  // Ensembl id.
  if (size < 4) return false;
  const size_t starts = size - 3;  // the bytes where `word` may begin
  const auto at = [&](size_t i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
  };
  for (size_t i = 0; i < starts; i += 16) {
    __m128i found = _mm_cmpeq_epi8(at(i), _mm_set1_epi8(word[0]));
    for (size_t k = 1; k < 4; ++k) {
      found = _mm_and_si128(found, _mm_cmpeq_epi8(at(i + k), _mm_set1_epi8(word[k])));
    }
    auto at = static_cast<unsigned>(_mm_movemask_epi8(found));
    if (starts - i < 16) at &= (1u << (starts - i)) - 1;
    if (at != 0) return true;
  }
  return false;
#else
  return HoldsWord4Plain(text, size, word);
#endif
}

// The first of the words [begin, end) that equals `word`, or `end`: the
// line log's next switch, where a stretch of lines ends. The log is read a
// stretch at a time, so that placing its lines tests no word for a switch.
template <typename Word>
const Word* FindWordPlain(const Word* begin, const Word* end, Word word) {
  while (begin != end && *begin != word) ++begin;
  return begin;
}
template <typename Word>
const Word* FindWord(const Word* begin, const Word* end, Word word) {
#if defined(SEGMERGE_SSE2)
  static_assert(sizeof(Word) == 2 || sizeof(Word) == 4);
  // Sixteen bytes of words at a time, as long as they lie before `end`.
  constexpr size_t kLanes = 16 / sizeof(Word);
  const __m128i wanted = sizeof(Word) == 2 ? _mm_set1_epi16(static_cast<int16_t>(word))
                                           : _mm_set1_epi32(static_cast<int32_t>(word));
  for (; end - begin >= static_cast<ptrdiff_t>(kLanes); begin += kLanes) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
    const __m128i same =
        sizeof(Word) == 2 ? _mm_cmpeq_epi16(words, wanted) : _mm_cmpeq_epi32(words, wanted);
    const auto bytes = static_cast<unsigned>(_mm_movemask_epi8(same));
    if (bytes != 0) return begin + LowestBit(bytes) / sizeof(Word);
  }
#endif
  return FindWordPlain(begin, end, word);
}

// Which of the kTagLanes 32-bit slots of `group` hold `tag` in the bits of
// `tagMask`: bit q set for slot q. The index reads its slots a group at a
// time.
inline constexpr size_t kTagLanes = 4;
inline unsigned MatchTags4Plain(const uint32_t* group, uint32_t tag, uint32_t tagMask) {
  unsigned matches = 0;
  for (unsigned q = 0; q < kTagLanes; ++q)
    matches |= static_cast<unsigned>((group[q] & tagMask) == tag) << q;
  return matches;
}
inline unsigned MatchTags4(const uint32_t* group, uint32_t tag, uint32_t tagMask) {
#if defined(SEGMERGE_SSE2)
  static_assert(kTagLanes * sizeof(uint32_t) == sizeof(__m128i));
  const __m128i slots = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
  const __m128i tags = _mm_and_si128(slots, _mm_set1_epi32(static_cast<int>(tagMask)));
  const __m128i same = _mm_cmpeq_epi32(tags, _mm_set1_epi32(static_cast<int>(tag)));
  return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same)));
#else
  return MatchTags4Plain(group, tag, tagMask);
#endif
}

}  // namespace segmerge
