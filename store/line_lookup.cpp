#include "store/line_lookup.h"

#include <algorithm>

#include "platform/collation.h"

namespace morvalin {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return HexValue(c) >= 0; });
}

std::array<uint64_t, 2> ParseDigest(std::string_view hex) {
  std::array<uint64_t, 2> value{};
  for (size_t i = 0; i < 32; ++i) {
    value[i / 16] = (value[i / 16] << 4) | static_cast<uint64_t>(HexValue(hex[i]));
  }
  return value;
}

std::string LowerHex(std::string_view hex) {
  std::string lower(hex);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

LineLookup::LineLookup(const TStringList& lines) : lines_(lines) {
  digests_.reserve(static_cast<size_t>(lines.Count()));
  for (const std::string& line : lines.Lines()) {
    if (!IsHex(line)) {
      otherKeys_.insert(CollationKey(line));
    } else if (line.size() == 32) {
      digests_.push_back(ParseDigest(line));
    } else {
      otherHex_.insert(LowerHex(line));
    }
  }
  std::sort(digests_.begin(), digests_.end());
}

bool LineLookup::Contains(std::string_view text) const {
  if (!IsHex(text)) return AllKeys().count(CollationKey(text)) > 0;
  if (text.size() == 32) {
    if (std::binary_search(digests_.begin(), digests_.end(), ParseDigest(text))) return true;
  } else if (otherHex_.count(LowerHex(text)) > 0) {
    return true;
  }
  // A line with ignorable characters may still compare equal.
  return !otherKeys_.empty() && otherKeys_.count(CollationKey(text)) > 0;
}

const std::unordered_set<std::string>& LineLookup::AllKeys() const {
  std::call_once(allKeysBuilt_, [this] {
    for (const std::string& line : lines_.Lines()) allKeys_.insert(CollationKey(line));
  });
  return allKeys_;
}

}  // namespace morvalin
