// The MD family of engines: MD4 (RFC 1320) and MD5 (RFC 1321). They share one
// message frame and differ only in their block transform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/digest/id_hash_provider.h"

namespace morvalin {

// Engines that consume their input in blocks of 64 bytes.
class TIdHashMessageDigest : public TIdHashNativeAndIntF {
 public:
  static constexpr size_t kBlockSize = 64;

  void ClearBlockBuffer() { FCBuffer.fill(0); }

 protected:
  // Compresses the block in FCBuffer into the state.
  virtual void TransformBlock() = 0;
  // Compresses `count` consecutive blocks in place, without copying them.
  // This version copies each one into FCBuffer first; the MD engines read
  // them where they lie.
  virtual void TransformBlocks(const uint8_t* blocks, size_t count);

  // The current block: the final partial block and its padding.
  std::array<uint8_t, kBlockSize> FCBuffer{};
};

struct T4x4LongWordRecord {
  uint32_t A = 0;
  uint32_t B = 0;
  uint32_t C = 0;
  uint32_t D = 0;
};

class TIdHashMessageDigest4 : public TIdHashMessageDigest {
 public:
  TIdHashMessageDigest4() { FCBuffer.fill(0); }

  static bool IsIntfAvailable();
  bool ClassIsIntfAvailable() const override { return IsIntfAvailable(); }

  // The first 16 bytes (the four state words).
  std::string DigestToHex(const TIdBytes& AValue) override;

 protected:
  // The message frame: reads the stream in large requests into one reused
  // buffer, compresses whole blocks where they lie, then pads the last
  // partial block in FCBuffer with 80h, zeros and the bit length.
  TIdBytes NativeDigestFromStream(TIdStream& AStream, int64_t ACount) override;
  void TransformBlock() override;
  void TransformBlocks(const uint8_t* blocks, size_t count) override;
  TIdHashIntCtx OpenProviderContext() override;

  T4x4LongWordRecord FState;

 private:
  // Largest read request; a multiple of the block size.
  static constexpr size_t kReadRequest = 1 << 20;
  // Grows to the largest request made so far, at most kReadRequest bytes, and
  // serves every digest of this engine.
  std::vector<uint8_t> readBuffer_;
};

class TIdHashMessageDigest5 : public TIdHashMessageDigest4 {
 public:
  static bool IsIntfAvailable();
  bool ClassIsIntfAvailable() const override { return IsIntfAvailable(); }

 protected:
  void TransformBlock() override;
  void TransformBlocks(const uint8_t* blocks, size_t count) override;
  TIdHashIntCtx OpenProviderContext() override;
};

}  // namespace morvalin
