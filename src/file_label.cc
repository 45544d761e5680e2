#include "file_label.h"

#include <algorithm>

#include "host.h"

namespace segmerge {

namespace {

// Whether some proper prefix of `text` is also its suffix, so that two of
// its occurrences could overlap.
constexpr bool OverlapsItself(std::string_view text) {
  for (size_t n = 1; n < text.size(); ++n) {
    if (text.substr(0, n) == text.substr(text.size() - n)) return true;
  }
  return false;
}
static_assert(!OverlapsItself(kSegSuffix), "DirLabels::Into cuts the suffix from the name's end");

// Removes from `text`, in place, every non-overlapping occurrence of `what`,
// scanned left to right: the bytes kept move down over the ones removed.
void RemoveAllInPlace(std::string& text, std::string_view what) {
  if (what.empty()) return;
  size_t at = text.find(what);
  if (at == std::string::npos) return;
  size_t kept = at;
  for (size_t from = at + what.size();; from = at + what.size()) {
    at = text.find(what, from);
    const size_t upTo = at == std::string::npos ? text.size() : at;
    std::copy(text.begin() + static_cast<ptrdiff_t>(from),
              text.begin() + static_cast<ptrdiff_t>(upTo),
              text.begin() + static_cast<ptrdiff_t>(kept));
    kept += upTo - from;
    if (at == std::string::npos) break;
  }
  text.resize(kept);
}

// FilePrefix(listFile, segDir) into `out`, reusing its memory.
void FilePrefixInto(std::string_view listFile, std::string_view segDir, std::string& out) {
  out.assign(listFile);
  RemoveAllInPlace(out, kSegSuffix);
  RemoveAllInPlace(out, segDir);
  RemoveAllInPlace(out, host::PthSep);
}

}  // namespace

DirLabels::DirLabels(std::string_view segDir) : segDir_(segDir) {
  const std::string_view sep = host::PthSep;
  fromNames_ = sep.size() == 1 && kSegSuffix.find(sep) == std::string_view::npos &&
               segDir.find(sep.front(), 1) != std::string_view::npos &&
               segDir.find(kSegSuffix) == std::string_view::npos;
}

void DirLabels::Into(std::string_view name, std::string& out) const {
  if (fromNames_) {
    // segDir and the separator go once, from the front; when the name less
    // its ending suffix holds no other, that rest is the label.
    std::string_view stem = name;
    if (stem.ends_with(kSegSuffix)) stem.remove_suffix(kSegSuffix.size());
    if (stem.find(kSegSuffix) == std::string_view::npos) {
      out.assign(stem);
    } else {
      out.assign(name);
      RemoveAllInPlace(out, kSegSuffix);
    }
    if (out.find(host::PthSep.front()) == std::string::npos) return;
  }
  FilePrefixInto(ListedPath(segDir_, name), segDir_, out);
}

std::string RemoveAll(std::string_view text, std::string_view what) {
  std::string out(text);
  RemoveAllInPlace(out, what);
  return out;
}

std::string ListedPath(std::string_view dirPth, std::string_view name) {
  std::string path;
  path.reserve(dirPth.size() + host::PthSep.size() + name.size());
  path.append(dirPth).append(host::PthSep).append(name);
  return path;
}

std::string FilePrefix(std::string_view listFile, std::string_view segDir) {
  std::string label;
  FilePrefixInto(listFile, segDir, label);
  return label;
}

}  // namespace segmerge
