// Text to bytes for HashString.
#include "scan/id_hash.h"

namespace morvalin {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point of strict UTF-8 at `i`, moving `i` past it; an
// ill-formed sequence gives U+FFFD and moves one byte.
char32_t DecodeUtf8(const std::string& text, size_t& i) {
  // The lead byte's high bits give the sequence length and its payload bits: 0xE2 is 1110xxxx, so
  // three bytes, starting from its low four bits.
  const auto lead = static_cast<uint8_t>(text[i]);
  size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
    minimum = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // A sequence cut off by the end of the text gives U+FFFD and moves only one byte, so each byte
  // after it is tried again as a lead.
  if (i + length > text.size()) {
    ++i;
    return kReplacement;
  }
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    code = (code << 6) | (next & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. Surrogate values and code
  // points past U+10FFFF are rejected too.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += length;
  return code;
}

// One UTF-16 unit, low byte first.
void AppendUnit(TIdBytes& bytes, char32_t unit) {
  bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
  bytes.push_back(static_cast<uint8_t>(unit >> 8));
}

}  // namespace

TIdBytes EncodeText(const std::string& text, TIdTextEncoding encoding) {
  if (encoding == TIdTextEncoding::Utf8) return TIdBytes(text.begin(), text.end());
  TIdBytes bytes;
  bytes.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size();) {
    const char32_t code = DecodeUtf8(text, i);
    // Above the 16-bit range a surrogate pair is written: U+1F600 leaves 0xF600, giving 0xD83D and
    // then 0xDE00.
    if (code >= 0x10000) {
      AppendUnit(bytes, 0xD800 + ((code - 0x10000) >> 10));
      AppendUnit(bytes, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      AppendUnit(bytes, code);
    }
  }
  return bytes;
}

}  // namespace morvalin
