#include "scan/digest/md5_stream.h"

#include <cstring>

#include "scan/digest/md5_compress.h"
#include "scan/digest/md_padding.h"

namespace morvalin {

void Md5Stream::Reset() {
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  length_ = 0;
  filled_ = 0;
}

void Md5Stream::Update(const uint8_t* data, size_t count) {
  if (count == 0) return;
  length_ += count;
  if (filled_ > 0) {
    const size_t take = std::min(count, kMdBlockBytes - filled_);
    std::memcpy(block_.data() + filled_, data, take);
    filled_ += take;
    data += take;
    count -= take;
    if (filled_ < kMdBlockBytes) return;
    Md5Compress(state_, block_.data(), 1);
    filled_ = 0;
  }
  // Whole blocks are compressed where they lie.
  const size_t whole = count / 64;
  if (whole > 0) Md5Compress(state_, data, whole);
  data += whole * 64;
  count -= whole * 64;
  std::memcpy(block_.data(), data, count);
  filled_ = count;
}

std::string Md5Stream::FinishHex() {
  Md5Compress(state_, block_.data(), WriteMdFinalBlocks(block_.data(), filled_, length_));
  filled_ = 0;
  return Md5StateToLowerHex(state_);
}

std::string Md5StateToLowerHex(const uint32_t state[4]) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(32, '0');
  for (int word = 0; word < 4; ++word) {
    for (int byte = 0; byte < 4; ++byte) {
      const auto value = static_cast<uint8_t>(state[word] >> (8 * byte));
      hex[static_cast<size_t>(word * 8 + byte * 2)] = kDigits[value >> 4];
      hex[static_cast<size_t>(word * 8 + byte * 2 + 1)] = kDigits[value & 15];
    }
  }
  return hex;
}

}  // namespace morvalin
