// Little-endian word access shared by the MD4 and MD5 compressions.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace morvalin {

inline uint32_t LoadLittleEndian32(const uint8_t* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  return word;
}

inline void StoreLittleEndian32(uint8_t* bytes, uint32_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
  std::memcpy(bytes, &word, sizeof word);
}

}  // namespace morvalin
