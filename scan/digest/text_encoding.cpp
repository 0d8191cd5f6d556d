// Text to bytes for HashString.
#include "platform/unicode_text.h"
#include "scan/digest/id_hash.h"

namespace morvalin {

namespace {

// Little-endian: 0x00E9 is appended as E9 then 00.
void AppendUnit(TIdBytes& bytes, char16_t unit) {
  bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
  bytes.push_back(static_cast<uint8_t>(unit >> 8));
}

}  // namespace

// Utf8 copies the bytes as they are; otherwise each UTF-16 unit becomes two bytes, with two bytes
// reserved per input byte.
TIdBytes EncodeText(const std::string& text, TIdTextEncoding encoding) {
  if (encoding == TIdTextEncoding::Utf8) return TIdBytes(text.begin(), text.end());
  TIdBytes bytes;
  bytes.reserve(text.size() * 2);
  ForEachUtf16UnitOf(text, Surrogates::kRefused, [&](char16_t unit) { AppendUnit(bytes, unit); });
  return bytes;
}

}  // namespace morvalin
