// What the cache knows of a content and of a file, and how both are written
// down compactly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scan/batch/read_shortcuts.h"

namespace morvalin {

// Facts about one content, true forever, so kept by its digest.
struct ContentFacts {
  uint64_t size = 0;
  // The prefix value of the content (PrefixValueOf).
  uint64_t prefix = 0;
  bool operator==(const ContentFacts&) const = default;
};

// 16 digest bytes, in the order the text shows them.
using DigestBytes = std::array<uint8_t, 16>;

// A 32-character hexadecimal text (either case) as its bytes; nothing for
// any other text.
std::optional<DigestBytes> ParseDigestText(std::string_view text);
// The bytes as 32 lowercase hexadecimal characters.
std::string DigestText(const DigestBytes& bytes);

}  // namespace morvalin
