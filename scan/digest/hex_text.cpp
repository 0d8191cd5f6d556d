/*
 * Writes digest bytes as hexadecimal text, and turns the four MD5 state words into their sixteen
 * bytes before writing them.
 */
#include "scan/digest/hex_text.h"

#include "scan/digest/block_words.h"

namespace morvalin {

std::string BytesToHex(const uint8_t* bytes, size_t count, HexLetters letters) {
  const char* digits = letters == HexLetters::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text(count * 2, '0');
  for (size_t i = 0; i < count; ++i) {
    // For 0x3C, 0x3C >> 4 is 3 and 0x3C & 0x0F is 12, giving "3C" or "3c".
    text[2 * i] = digits[bytes[i] >> 4];
    text[2 * i + 1] = digits[bytes[i] & 0x0F];
  }
  return text;
}

std::string Md5StateToLowerHex(const uint32_t state[4]) {
  uint8_t digest[16];
  for (int word = 0; word < 4; ++word) StoreLittleEndian32(digest + 4 * word, state[word]);
  return BytesToHex(digest, sizeof digest, HexLetters::Lower);
}

}  // namespace morvalin
