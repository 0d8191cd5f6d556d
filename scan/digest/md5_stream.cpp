/*
 * Md5Stream feeds input to Md5Compress in 64-byte blocks: Update compresses whole blocks where
 * they lie and keeps the remainder in block_, and FinishHex frames that remainder with
 * WriteMdFinalBlocks before rendering hex.
 */
#include "scan/digest/md5_stream.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "scan/digest/hex_text.h"
#include "scan/digest/md5_compress.h"
#include "scan/digest/md_padding.h"

namespace morvalin {

void Md5Stream::Reset() {
  std::copy(std::begin(kMdInitialWords), std::end(kMdInitialWords), state_);
  length_ = 0;
  filled_ = 0;
}

void Md5Stream::Update(const uint8_t* data, size_t count) {
  if (count == 0) return;
  length_ += count;
  if (filled_ > 0) {
    // E.g. filled_ 60 and count 10: 4 bytes finish the block, which is compressed, and the other 6
    // go to block_.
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
  // filled_ is always under 64 after Update, as WriteMdFinalBlocks requires.
  Md5Compress(state_, block_.data(), WriteMdFinalBlocks(block_.data(), filled_, length_));
  filled_ = 0;
  return Md5StateToLowerHex(state_);
}

}  // namespace morvalin
