/*
 * Converts a 16-byte digest to and from 32 hexadecimal characters. Parsing accepts either case and
 * refuses any other length or character, while writing always gives lowercase.
 */
#include "cache/content_facts.h"

namespace morvalin {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<DigestBytes> ParseDigestText(std::string_view text) {
  // With exactly 32 characters, the highest index read below is 2*15+1 = 31.
  if (text.size() != 32) return std::nullopt;
  DigestBytes bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For example, "a5" gives 10<<4|5, which is 0xA5.
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return bytes;
}

std::string DigestText(const DigestBytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The high nibble comes first, so byte 0x3C is written as "3c".
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace morvalin
