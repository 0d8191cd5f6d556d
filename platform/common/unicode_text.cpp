#include "platform/unicode_text.h"

#include <cstdint>
#include <cstring>

namespace morvalin {

char32_t NextCodePoint(std::string_view text, size_t& i, Surrogates surrogates) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // The length a lead byte announces, its bits, and the range its first
  // continuation byte must lie in (the others lie in 80h..BFh): the ranges
  // leave out overlong forms, values above U+10FFFF and, unless carried, the
  // surrogates.
  size_t length = 0;
  char32_t value = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED && surrogates == Surrogates::kRefused) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++i;
    return kIllFormed;
  }
  for (size_t k = 1; k < length; ++k) {
    const auto next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
    if (next < low || next > high) {
      // The bytes so far begin a well-formed sequence: they count as one.
      i += k;
      return kIllFormed;
    }
    value = (value << 6) | (next & 0x3F);
    low = 0x80, high = 0xBF;
  }
  i += length;
  return value;
}

bool IsStrictUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    // Eight ASCII bytes at a time: digests and most paths are all ASCII.
    uint64_t word = 0;
    if (bytes.size() - i >= 8 &&
        (std::memcpy(&word, bytes.data() + i, 8), (word & 0x8080808080808080ULL) == 0)) {
      i += 8;
      continue;
    }
    if (NextCodePoint(bytes, i, Surrogates::kRefused) == kIllFormed) return false;
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void Utf8ToUtf16(std::string_view utf8, Surrogates surrogates, std::u16string& out) {
  out.clear();
  out.reserve(utf8.size());  // never more units than bytes
  ForEachUtf16UnitOf(utf8, surrogates, [&](char16_t unit) { out.push_back(unit); });
}

std::u16string Utf8ToUtf16(std::string_view utf8, Surrogates surrogates) {
  std::u16string out;
  Utf8ToUtf16(utf8, surrogates, out);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16, Surrogates surrogates) {
  return Utf8FromUtf16Units(
      utf16.size(), [&](size_t i) { return utf16[i]; }, surrogates);
}

}  // namespace morvalin
