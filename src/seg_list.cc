#include "seg_list.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "host.h"
#include "name_order.h"
#include "simd.h"

namespace segmerge {

namespace {

// The upper case of the two bytes `lead` and `trail` when they spell one of
// the two characters whose simple upper-case form is an ASCII letter; 0 for
// any other pair.
char UpperOfPair(unsigned char lead, unsigned char trail) {
  if (lead == 0xC4 && trail == 0xB1) return 'I';  // U+0131 dotless i
  if (lead == 0xC5 && trail == 0xBF) return 'S';  // U+017F long s
  return 0;
}

char UpperOfByte(unsigned char c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Eight ASCII bytes with a to z made upper case, each byte on its own: no
// sum carries from one byte into the next, so it holds on either byte order.
uint64_t UpperAscii(uint64_t bytes) {
  constexpr uint64_t kEach = 0x0101010101010101ull;
  const uint64_t fromA = (bytes + (0x80 - 'a') * kEach) & kHighBits;      // byte >= 'a'
  const uint64_t pastZ = (bytes + (0x80 - 'z' - 1) * kEach) & kHighBits;  // byte > 'z'
  return bytes - ((fromA & ~pastZ) >> 2);                                 // 0x80 >> 2 == 'a' - 'A'
}

}  // namespace

std::string UpperForSuffix(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const char pair =
        i + 1 < text.size() ? UpperOfPair(c, static_cast<unsigned char>(text[i + 1])) : 0;
    if (pair != 0) {
      out.push_back(pair);
      ++i;
    } else {
      out.push_back(UpperOfByte(c));
    }
  }
  return out;
}

bool EndsWithUpper(std::string_view name, std::string_view upper) {
  // A name that ends in as many ASCII bytes as `upper` has is one byte per
  // character there; most names do, and are compared eight bytes at a time.
  if (name.size() >= upper.size() && upper.size() >= 8) {
    const char* const tail = name.data() + name.size() - upper.size();
    uint64_t high = 0, differ = 0;
    const auto compare = [&](size_t at) {
      const uint64_t bytes = Load8(tail + at);
      high |= bytes & kHighBits;
      differ |= UpperAscii(bytes) ^ Load8(upper.data() + at);
    };
    for (size_t at = 0; at + 8 < upper.size(); at += 8) compare(at);
    compare(upper.size() - 8);  // the last eight, overlapping the ones before
    if (high == 0) return differ == 0;
  }
  return SuffixBytes(name, upper) <= name.size();
}

size_t SuffixBytes(std::string_view name, std::string_view upper) {
  size_t end = name.size();
  for (size_t i = upper.size(); i-- > 0;) {
    if (end == 0) return SIZE_MAX;
    const auto c = static_cast<unsigned char>(name[end - 1]);
    const char pair = end >= 2 ? UpperOfPair(static_cast<unsigned char>(name[end - 2]), c) : 0;
    if ((pair != 0 ? pair : UpperOfByte(c)) != upper[i]) return SIZE_MAX;
    end -= pair != 0 ? 2 : 1;
  }
  return name.size() - end;
}

ListResult ListDir(const host::Directory& dir, std::string_view suffix) {
  // Entries are tested as they are read, so that a directory of many other
  // files costs no memory for them; the tests look at one entry at a time, so
  // sorting afterwards gives the same list.
  const std::string upperSuffix = UpperForSuffix(suffix);
  // Each name is kept at once, one after another in one block: a directory
  // of a hundred thousand files takes no allocation per file.
  ListResult result;
  GrowArray<char>& names = result.names_;
  GrowArray<size_t> ends;
  const host::SystemError error = host::ReadDir(dir, [&](std::string_view name, bool isDir) {
    if (isDir) return;
    ++result.files;
    if (!EndsWithUpper(name, upperSuffix)) {
      // The first few others in byte order, whatever order the directory
      // gives them in: a few strings, for a folder where nothing matches.
      std::vector<std::string>& others = result.others;
      const auto at = std::lower_bound(others.begin(), others.end(), name);
      if (at - others.begin() < static_cast<ptrdiff_t>(ListResult::kOthersKept)) {
        others.emplace(at, name);
        if (others.size() > ListResult::kOthersKept) others.pop_back();
      }
      return;
    }
    std::memcpy(names.Extend(name.size()), name.data(), name.size());
    ends.push_back(names.size());
  });
  if (error != 0) {
    ListResult failed;
    failed.error = error;
    return failed;
  }
  // The block is complete: views into it stay valid, also once the result
  // is moved.
  ReserveWhole(result.names, ends.size());
  for (size_t i = 0, begin = 0; i < ends.size(); begin = ends[i++]) {
    result.names.emplace_back(names.data() + begin, ends[i] - begin);
  }
  SortByName(result.names, [](std::string_view name) { return name; });
  // The names again, one after another in the order they are read: the
  // files are opened and labelled in one sweep over memory, where the order
  // in which the directory gave them would scatter their reads over a block
  // of megabytes.
  GrowArray<char> inOrder;
  inOrder.reserve(names.size());
  for (std::string_view& name : result.names) {
    char* const kept = inOrder.Extend(name.size());  // within the room reserved: never moved
    std::memcpy(kept, name.data(), name.size());
    name = std::string_view(kept, name.size());
  }
  names = std::move(inOrder);
  return result;
}

}  // namespace segmerge
