// The message frame MD4 and MD5 share (RFC 1320 and RFC 1321, steps 3.1 to
// 3.3): the chaining words a digest starts from; after the message the byte
// 80h, zeros up to 56 bytes modulo 64, and the message's length in bits as 8
// bytes, least significant first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvalin {

inline constexpr size_t kMdBlockBytes = 64;

// The chaining words A, B, C, D before the first block.
inline constexpr uint32_t kMdInitialWords[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// Writes the final blocks after the `tailBytes` (0 to 63) last bytes of a
// message of `length` bytes, which stand at `tail`. `tail` has room for two
// blocks (128 bytes). Returns the number of final blocks, 1 or 2.
inline size_t WriteMdFinalBlocks(uint8_t* tail, size_t tailBytes, uint64_t length) {
  const size_t blocks = tailBytes < 56 ? 1 : 2;
  const size_t end = blocks * kMdBlockBytes;
  tail[tailBytes] = 0x80;
  std::memset(tail + tailBytes + 1, 0, end - 8 - (tailBytes + 1));
  const uint64_t bits = length * 8;  // wraps modulo 2^64, as RFC 1321 says
  for (size_t i = 0; i < 8; ++i) tail[end - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
  return blocks;
}

}  // namespace morvalin
