#include "store/line_lookup.h"

#include <algorithm>

#include "platform/collation.h"

namespace morvalin {

namespace {

// Value of each byte as a hexadecimal digit, 0xFF for the rest.
constexpr std::array<uint8_t, 256> kHexValues = [] {
  std::array<uint8_t, 256> table{};
  table.fill(0xFF);
  for (int c = '0'; c <= '9'; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c)
    table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c)
    table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
  return table;
}();

uint8_t HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

// True for hexadecimal digits whose letters are all lower or all upper case.
bool IsOneCaseHex(std::string_view text) {
  bool lower = false;
  bool upper = false;
  for (const char c : text) {
    if (HexValue(c) == 0xFF) return false;
    lower |= c >= 'a';
    upper |= c >= 'A' && c <= 'F';
  }
  return !(lower && upper);
}

// A 32-digit hexadecimal text as a 128-bit value; false for any other length.
bool ParseDigest(std::string_view hex, std::array<uint64_t, 2>& value) {
  if (hex.size() != 32) return false;
  for (size_t half = 0; half < 2; ++half) {
    uint64_t word = 0;
    for (size_t i = 0; i < 16; ++i) word = (word << 4) | HexValue(hex[half * 16 + i]);
    value[half] = word;
  }
  return true;
}

std::string LowerHex(std::string_view hex) {
  std::string lower(hex);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A slot for a digest. A list is the user's own text, so lines that differ
// only in a few bits are mixed over the whole table too.
size_t SlotOf(const std::array<uint64_t, 2>& digest, size_t mask) {
  uint64_t mixed = digest[0] ^ (digest[1] * 0x9E3779B97F4A7C15u);
  mixed ^= mixed >> 32;
  mixed *= 0xD6E8FEB86659FD93u;
  mixed ^= mixed >> 32;
  return static_cast<size_t>(mixed) & mask;
}

}  // namespace

LineLookup::LineLookup(const TStringList& lines) : lines_(lines) {
  size_t slots = 16;
  while (slots < 2 * lines.Lines().size()) slots *= 2;
  digests_.assign(slots, Digest{});
  digestMask_ = slots - 1;
  Digest digest;
  for (const std::string& line : lines.Lines()) {
    if (!IsOneCaseHex(line)) {
      otherKeys_.insert(CollationKey(line));
    } else if (ParseDigest(line, digest)) {
      AddDigest(digest);
    } else {
      otherHex_.insert(LowerHex(line));
    }
  }
}

void LineLookup::AddDigest(const Digest& digest) {
  if (digest == Digest{}) {
    holdsZeroDigest_ = true;
    return;
  }
  for (size_t slot = SlotOf(digest, digestMask_);; slot = (slot + 1) & digestMask_) {
    if (digests_[slot] == digest) return;
    if (digests_[slot] == Digest{}) {
      digests_[slot] = digest;
      return;
    }
  }
}

bool LineLookup::HoldsDigest(const Digest& digest) const {
  if (digest == Digest{}) return holdsZeroDigest_;
  for (size_t slot = SlotOf(digest, digestMask_);; slot = (slot + 1) & digestMask_) {
    if (digests_[slot] == digest) return true;
    if (digests_[slot] == Digest{}) return false;
  }
}

bool LineLookup::Contains(std::string_view text) const {
  if (!IsOneCaseHex(text)) return AllKeys().count(CollationKey(text)) > 0;
  Digest digest;
  if (ParseDigest(text, digest)) {
    if (HoldsDigest(digest)) return true;
  } else if (otherHex_.count(LowerHex(text)) > 0) {
    return true;
  }
  // A line of mixed case, or with ignorable characters, may still compare equal.
  return !otherKeys_.empty() && otherKeys_.count(CollationKey(text)) > 0;
}

const std::unordered_set<std::string>& LineLookup::AllKeys() const {
  std::call_once(allKeysBuilt_, [this] {
    for (const std::string& line : lines_.Lines()) allKeys_.insert(CollationKey(line));
  });
  return allKeys_;
}

}  // namespace morvalin
