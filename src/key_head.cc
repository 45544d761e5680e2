#include "key_head.h"

#include <algorithm>

namespace segmerge {

KeyHead HeadOf(std::string_view text) {
  char head[kKeyHeadBytes] = {};
  if (!text.empty()) std::memcpy(head, text.data(), std::min(text.size(), kKeyHeadBytes));
  return HeadAt(head, text.size());
}

}  // namespace segmerge
