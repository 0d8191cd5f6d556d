#include "store/hash_list.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "platform/collation.h"
#include "platform/errors.h"
#include "platform/system_error.h"
#include "store/list_file_codec.h"

namespace morvalin {

namespace {

// Value of each lowercase hexadecimal digit, 0xFF for every other byte.
constexpr std::array<uint8_t, 256> kLowerHexValues = [] {
  std::array<uint8_t, 256> table{};
  table.fill(0xFF);
  for (int c = '0'; c <= '9'; ++c) table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c)
    table[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
  return table;
}();

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Hexadecimal digits whose letters are all of one case compare equal under
// the line comparison exactly when they are equal apart from case, in every
// locale (a locale that joins "aa" into one letter joins "AA" too, not
// "aA"); such a text can equal a digest line only when it is that digest.
bool IsOneCaseHex(std::string_view text) {
  bool lower = false;
  bool upper = false;
  for (const char c : text) {
    if (!IsHexDigit(c)) return false;
    lower |= c >= 'a';
    upper |= c >= 'A' && c <= 'F';
  }
  return !(lower && upper);
}

std::string LowerHex(std::string_view hex) {
  std::string lower(hex);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool IsAscii(const char* bytes, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes + i, sizeof word);
    if ((word & 0x8080808080808080U) != 0) return false;
  }
  for (; i < count; ++i) {
    if ((static_cast<unsigned char>(bytes[i]) & 0x80U) != 0) return false;
  }
  return true;
}

// Bytes asked of the file at a time: the list is never held whole.
constexpr size_t kReadChunk = size_t{8} << 20;

// Eight lowercase hexadecimal digits as a 32-bit value, all at once (the
// digits are the bytes of `chars`, the first lowest, as a little-endian
// load gives them); false when one is another byte. A list of millions of
// digests is read at the speed of the disk only so.
bool ParseEightLowerHex(uint64_t chars, uint64_t& value) {
  constexpr uint64_t kOnes = 0x0101010101010101U;
  constexpr uint64_t kHigh = 0x8080808080808080U;
  // For bytes below 0x80, adding 0x80 - low sets a byte's high bit exactly
  // when it is at least `low`, without a carry into the next byte.
  const auto atLeast = [chars](uint64_t low) { return chars + kOnes * (0x80 - low); };
  const uint64_t digit = atLeast('0') & ~atLeast('9' + 1);
  const uint64_t letter = atLeast('a') & ~atLeast('f' + 1);
  if ((chars & kHigh) != 0 || ((digit | letter) & kHigh) != kHigh) return false;
  // '0'-'9' are 0x30-0x39, 'a'-'f' 0x61-0x66: the low four bits, and nine
  // more for a letter (bit 6).
  uint64_t nibbles = (chars & (kOnes * 0x0F)) + ((chars >> 6) & kOnes) * 9;
  nibbles = ((nibbles & 0x000F000F000F000FU) << 4) | ((nibbles >> 8) & 0x000F000F000F000FU);
  nibbles = ((nibbles & 0x000000FF000000FFU) << 8) | ((nibbles >> 16) & 0x000000FF000000FFU);
  value = ((nibbles & 0xFFFFU) << 16) | ((nibbles >> 32) & 0xFFFFU);
  return true;
}

}  // namespace

struct HashList::OtherLookup {
  explicit OtherLookup(TStringList held) : lines(std::move(held)), lookup(lines) {}
  TStringList lines;
  LineLookup lookup;
};

void HashList::Digests::reserve(size_t count) {
  if (count <= capacity_) return;
  auto memory = std::make_unique<ReadBuffer>(count * sizeof(Digest));
  if (size_ > 0) std::memcpy(memory->Data(), memory_->Data(), size_ * sizeof(Digest));
  memory_ = std::move(memory);
  capacity_ = count;
}

HashList::HashList() = default;
HashList::~HashList() = default;
HashList::HashList(HashList&&) noexcept = default;
HashList& HashList::operator=(HashList&&) noexcept = default;

HashList::HashList(const TStringList& lines) {
  digests_.reserve(lines.Lines().size());
  for (const std::string& line : lines.Lines()) AddLine(line);
  Finish();
}

bool HashList::ParseLowerDigest(std::string_view text, Digest& digest) {
  if (text.size() != 32) return false;
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t parts[4];
    std::memcpy(parts, text.data(), sizeof parts);
    uint64_t values[4];
    for (size_t i = 0; i < 4; ++i) {
      if (!ParseEightLowerHex(parts[i], values[i])) return false;
    }
    digest = {values[0] << 32 | values[1], values[2] << 32 | values[3]};
    return true;
  }
  uint8_t seen = 0;
  for (size_t half = 0; half < 2; ++half) {
    uint64_t word = 0;
    for (size_t i = 0; i < 16; ++i) {
      const uint8_t value = kLowerHexValues[static_cast<unsigned char>(text[half * 16 + i])];
      seen |= value;
      word = word << 4 | (value & 0x0FU);
    }
    digest[half] = word;
  }
  return (seen & 0x80U) == 0;
}

std::string HashList::DigestText(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  for (size_t half = 0; half < 2; ++half) {
    for (size_t i = 0; i < 16; ++i)
      text[half * 16 + i] = kDigits[(digest[half] >> (60 - 4 * i)) & 0x0FU];
  }
  return text;
}

void HashList::AddLine(std::string_view line) {
  Digest digest;
  if (ParseLowerDigest(line, digest)) {
    digests_.push_back(digest);
  } else {
    others_.emplace_back(count_, std::string(line));
  }
  ++count_;
}

void HashList::Finish() {
  if (!std::is_sorted(digests_.begin(), digests_.end())) {
    order_.resize(digests_.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<uint32_t>(i);
    std::sort(order_.begin(), order_.end(),
              [this](uint32_t a, uint32_t b) { return digests_[a] < digests_[b]; });
  }
  // About four digests a bucket; digests are evenly spread, and a list of
  // other values still only costs a longer search in a few buckets.
  bucketBits_ = 0;
  while (bucketBits_ < 24 && (size_t{4} << bucketBits_) < digests_.size()) ++bucketBits_;
  buckets_.assign((size_t{1} << bucketBits_) + 1, 0);
  auto bucketOf = [this](const Digest& digest) {
    return bucketBits_ == 0 ? size_t{0} : static_cast<size_t>(digest[0] >> (64 - bucketBits_));
  };
  for (const Digest& digest : digests_) ++buckets_[bucketOf(digest) + 1];
  for (size_t b = 1; b < buckets_.size(); ++b) buckets_[b] += buckets_[b - 1];

  if (!others_.empty()) {
    TStringList lines;
    for (const auto& [position, line] : others_) lines.Add(line);
    otherLookup_ = std::make_unique<OtherLookup>(std::move(lines));
  }
}

bool HashList::HoldsDigest(const Digest& digest) const {
  if (digests_.empty()) return false;
  const size_t bucket =
      bucketBits_ == 0 ? size_t{0} : static_cast<size_t>(digest[0] >> (64 - bucketBits_));
  size_t low = buckets_[bucket];
  size_t high = buckets_[bucket + 1];
  auto at = [this](size_t sorted) -> const Digest& {
    return order_.empty() ? digests_[sorted] : digests_[order_[sorted]];
  };
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (at(middle) < digest) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < buckets_[bucket + 1] && at(low) == digest;
}

bool HashList::AnyDigestCollatesEqual(std::string_view text) const {
  // Only a text that is not hexadecimal of one case gets here: never a
  // digest. Rare enough to be asked of every line.
  return std::any_of(digests_.begin(), digests_.end(), [text](const Digest& digest) {
    return CompareLines(text, DigestText(digest)) == 0;
  });
}

bool HashList::Contains(std::string_view text) const {
  if (!digests_.empty()) {
    if (IsOneCaseHex(text)) {
      Digest digest;
      if (ParseLowerDigest(LowerHex(text), digest) && HoldsDigest(digest)) return true;
    } else if (AnyDigestCollatesEqual(text)) {
      return true;
    }
  }
  return otherLookup_ && otherLookup_->lookup.Contains(text);
}

void HashList::ForEachLine(const std::function<bool(int, std::string_view)>& visit) const {
  size_t digest = 0;
  size_t other = 0;
  for (size_t position = 0; position < count_; ++position) {
    const int index = static_cast<int>(position);
    if (other < others_.size() && others_[other].first == position) {
      if (!visit(index, others_[other++].second)) return;
    } else if (!visit(index, DigestText(digests_[digest++]))) {
      return;
    }
  }
}

// A file of ASCII bytes (to its end or its first NUL) decodes to itself in
// every code page and has no byte-order mark: its lines are split here as
// they are read, a part at a time. False, having read part of the file,
// when a byte is not ASCII.
bool HashList::LoadAscii(ReadableFile& file) {
  const int64_t size = file.Size();
  uint64_t left = size > 0 ? static_cast<uint64_t>(size) : 0;
  // A digest's line takes 33 bytes at least (32 without a break at the end).
  digests_.reserve(static_cast<size_t>(std::min<uint64_t>(left / 33 + 1, uint64_t{1} << 31)));
  std::string buffer(static_cast<size_t>(std::min<uint64_t>(left + 1, kReadChunk)), '\0');
  size_t begin = 0;
  size_t end = 0;
  bool atEnd = false;
  // More bytes after [begin, end); false when one is not ASCII.
  auto fill = [&]() -> bool {
    if (begin > 0) {
      std::memmove(buffer.data(), buffer.data() + begin, end - begin);
      end -= begin;
      begin = 0;
    }
    if (end == buffer.size()) buffer.resize(buffer.size() * 2);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size() - end, left));
    const size_t got = want > 0 ? file.Read(buffer.data() + end, want) : 0;
    left -= got;
    // Bytes a short read does not deliver count as NUL: the text ends.
    if (got < want || left == 0) atEnd = true;
    const char* start = buffer.data() + end;
    const void* nul = std::memchr(start, '\0', got);
    const size_t text = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : got;
    if (nul) atEnd = true;
    if (!IsAscii(start, text)) return false;
    end += text;
    return true;
  };
  Digest digest;
  for (;;) {
    if (end - begin < 34 && !atEnd) {
      if (!fill()) return false;
      continue;
    }
    if (begin == end) return true;
    const char* line = buffer.data() + begin;
    if (end - begin >= 34 && line[32] == '\r' && line[33] == '\n' &&
        ParseLowerDigest(std::string_view(line, 32), digest)) {
      digests_.push_back(digest);
      ++count_;
      begin += 34;
      continue;
    }
    // Any other line, split as SplitLines does: it ends at CR or LF, then
    // one CR and one LF are skipped. Its end and the two bytes after it
    // must be in hand.
    const std::string_view rest(line, end - begin);
    const size_t lineEnd = rest.find_first_of("\r\n");
    if ((lineEnd == std::string_view::npos || lineEnd + 2 > rest.size()) && !atEnd) {
      if (!fill()) return false;
      continue;
    }
    const size_t length = std::min(lineEnd, rest.size());
    AddLine(rest.substr(0, length));
    size_t next = length;
    if (next < rest.size() && rest[next] == '\r') ++next;
    if (next < rest.size() && rest[next] == '\n') ++next;
    begin += next;
  }
}

void HashList::LoadFromFile(const std::string& fileName, Env& env) {
  const std::unique_ptr<ReadableFile> file = env.NewReadableFile(fileName);
  HashList loaded;
  if (!loaded.LoadAscii(*file)) {
    // Other bytes: decoded whole, as the string list decodes them.
    loaded = HashList();
    file->SetPosition(0);
    try {
      std::string bytes(static_cast<size_t>(file->Size()), '\0');
      file->Read(bytes.data(), bytes.size());
      const std::string text = DecodeListFileText(bytes);
      std::string().swap(bytes);
      ForEachLineOf(text, [&loaded](std::string_view line) { loaded.AddLine(line); });
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory("reading file \"" + FullPathName(fileName) + "\" (" +
                         std::to_string(file->Size()) + " bytes)");
    }
  }
  loaded.Finish();
  *this = std::move(loaded);
}

}  // namespace morvalin
