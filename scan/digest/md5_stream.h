// MD5 fed piece by piece: the RFC 1321 message frame over Md5Compress, for
// callers that hold a message themselves (the cache's content facts, the
// lane tests' reference).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace morvalin {

class Md5Stream {
 public:
  Md5Stream() { Reset(); }

  void Reset();
  void Update(const uint8_t* data, size_t count);
  // Pads, compresses the final blocks and returns the digest as 32 lowercase
  // hexadecimal characters. Reset before using the object again.
  std::string FinishHex();

 private:
  uint32_t state_[4];
  uint64_t length_ = 0;
  // The bytes of a partial block, with room for the two final blocks.
  std::array<uint8_t, 128> block_{};
  size_t filled_ = 0;
};

}  // namespace morvalin
