// What the cache knows of a content and of a file, and how both are written
// down compactly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvalin {

// How much of a file's start the prefilter reads before it reads the rest.
inline constexpr size_t kPrefixBytes = 4096;

// Facts about one content, true forever, so kept by its digest.
struct ContentFacts {
  uint64_t size = 0;
  // The first 64 bits of the MD5 of the first kPrefixBytes (of the whole
  // content when it is shorter). Two contents with equal prefixes always
  // have equal values, so comparing them can only let a file through to be
  // read, never keep a duplicate out.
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

// The prefix value of ContentFacts from the MD5 text of the first bytes.
uint64_t PrefixValue(std::string_view prefixDigestText);
// The prefix value of `count` bytes (at most kPrefixBytes are looked at).
uint64_t PrefixValueOf(const uint8_t* data, size_t count);

}  // namespace morvalin
