#include "key_head.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "host.h"

namespace segmerge {

KeyHead HeadOf(std::string_view text) {
  char head[kKeyHeadBytes] = {};
  if (!text.empty()) std::memcpy(head, text.data(), std::min(text.size(), kKeyHeadBytes));
  return key_head::HeadOfBytes(head, text.size());
}

HashKey HashKey::ForRun() {
  uint64_t words[3];
  if (!host::RandomBytes(std::as_writable_bytes(std::span(words)))) {
    // No random source: where the host placed the stack, the heap and the
    // program, which a host that randomizes its layout draws anew for each
    // run, and the clock, each mixed into every word.
    const auto stack = reinterpret_cast<uintptr_t>(&words);
    const std::unique_ptr<char> block = std::make_unique<char>();
    const auto heap = reinterpret_cast<uintptr_t>(block.get());
    const auto code = reinterpret_cast<uintptr_t>(&HashKey::ForRun);
    const auto now =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const HashKey fixed;
    uint64_t mixed = now;
    for (uint64_t& word : words) {
      mixed = Mix(mixed ^ stack ^ fixed.front, heap ^ code ^ fixed.middle);
      word = mixed;
    }
  }
  return {words[0], words[1], words[2] | 1};
}

}  // namespace segmerge
