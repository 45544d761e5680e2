// Words read from bytes: the unaligned loads by which names, labels and
// suffixes are compared and hashed eight bytes at a time, the masks that keep
// a text's first bytes of such a word, and the order in which words compare
// as their bytes do.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(_MSC_VER)
#include <stdlib.h>  // _byteswap_uint64
#endif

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

// The mask that keeps the first `n` bytes of a word as it was loaded from
// memory, on either byte order.
template <typename Word>
constexpr Word FirstBytes(size_t n) {
  if (n == 0) return 0;
  if (n >= sizeof(Word)) return ~Word{0};
  const Word low = static_cast<Word>((Word{1} << (8 * n)) - 1);
  return std::endian::native == std::endian::little ? low
                                                    : static_cast<Word>(~(~Word{0} >> (8 * n)));
}

// A word as loaded from memory, made to compare as its bytes do: its bytes
// swapped where the host puts the first byte lowest, one instruction.
inline uint64_t BigEndian(uint64_t x) {
  if constexpr (std::endian::native == std::endian::big) return x;
#if defined(__cpp_lib_byteswap)
  return std::byteswap(x);
#elif defined(_MSC_VER)
  return _byteswap_uint64(x);
#else
  return __builtin_bswap64(x);  // GCC and Clang
#endif
}

}  // namespace segmerge
