#include "scan/batch/read_shortcuts.h"

#include <algorithm>

namespace morvalin {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

}  // namespace

uint64_t PrefixValue(std::string_view prefixDigestText) {
  uint64_t value = 0;
  for (size_t i = 0; i < 16 && i < prefixDigestText.size(); ++i)
    value = value << 4 | static_cast<uint64_t>(HexDigit(prefixDigestText[i]));
  return value;
}

uint64_t PrefixValueOf(const uint8_t* data, size_t count) {
  PrefixDigest prefix;
  prefix.Add(data, std::min(count, kPrefixBytes));
  return prefix.Value();
}

}  // namespace morvalin
