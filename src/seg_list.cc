#include "seg_list.h"

#include <algorithm>

#include "host.h"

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

ListResult ListDir(std::string_view dirPth, std::string_view suffix) {
  std::vector<host::DirEntry> entries;
  if (!host::ReadDir(dirPth, entries)) return {};
  // std::string compares as unsigned char, so this is plain byte order with a
  // prefix first.
  std::sort(entries.begin(), entries.end(),
            [](const host::DirEntry& a, const host::DirEntry& b) { return a.name < b.name; });

  const std::string upperSuffix = UpperForSuffix(suffix);
  ListResult result{true, {}};
  result.files.reserve(1000);
  for (const host::DirEntry& entry : entries) {
    if (entry.isDir) continue;
    if (!UpperForSuffix(entry.name).ends_with(upperSuffix)) continue;
    std::string path;
    path.reserve(dirPth.size() + host::PthSep.size() + entry.name.size());
    path.append(dirPth).append(host::PthSep).append(entry.name);
    result.files.push_back(std::move(path));
  }
  return result;
}

}  // namespace segmerge
