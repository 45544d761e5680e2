#include "seg_list.h"

#include <algorithm>

#include "host.h"
#include "name_order.h"

namespace segmerge {

std::string UpperForSuffix(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c >= 'a' && c <= 'z') {
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if (c == 0xC4 && next == 0xB1) {  // U+0131 dotless i
      out.push_back('I');
      ++i;
    } else if (c == 0xC5 && next == 0xBF) {  // U+017F long s
      out.push_back('S');
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool EndsWithUpper(std::string_view name, std::string_view upper) {
  size_t end = name.size();
  for (size_t i = upper.size(); i-- > 0;) {
    if (end == 0) return false;
    const auto c = static_cast<unsigned char>(name[end - 1]);
    const auto before = end >= 2 ? static_cast<unsigned char>(name[end - 2]) : 0;
    unsigned char got = c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
    size_t bytes = 1;
    if (c == 0xB1 && before == 0xC4) {
      got = 'I';
      bytes = 2;
    } else if (c == 0xBF && before == 0xC5) {
      got = 'S';
      bytes = 2;
    }
    if (got != static_cast<unsigned char>(upper[i])) return false;
    end -= bytes;
  }
  return true;
}

ListResult ListDir(std::string_view dirPth, std::string_view suffix) {
  // Entries are tested as they are read, so that a directory of many other
  // files costs no memory for them; the tests look at one entry at a time, so
  // sorting afterwards gives the same list.
  const std::string upperSuffix = UpperForSuffix(suffix);
  // Each entry is kept as its path at once, and sorted by the name that ends it.
  const size_t nameAt = dirPth.size() + host::PthSep.size();
  ListResult result{true, {}};
  const bool read = host::ReadDir(dirPth, [&](std::string_view name, bool isDir) {
    if (isDir || !EndsWithUpper(name, upperSuffix)) return;
    std::string path;
    path.reserve(nameAt + name.size());
    path.append(dirPth).append(host::PthSep).append(name);
    result.files.push_back(std::move(path));
  });
  if (!read) return {};
  SortByName(result.files,
             [&](const std::string& path) { return std::string_view(path).substr(nameAt); });
  return result;
}

}  // namespace segmerge
