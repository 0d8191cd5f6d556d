/*
 * Implements the shared block loop and the MD4 frame that MD5 inherits, swapping only the
 * compression. NativeDigestFromStream resets the state, compresses whole blocks where each read
 * leaves them, and keeps the partial block in FCBuffer. It then pads that block into one or two
 * final blocks and writes the state out as 16 bytes. The availability checks and contexts go
 * through ProviderHooks, whose defaults report none, so the native path is the one taken.
 */
#include "scan/digest/id_hash_message_digest.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "scan/digest/block_words.h"
#include "scan/digest/md4_compress.h"
#include "scan/digest/md5_compress.h"
#include "scan/digest/md_padding.h"

namespace morvalin {

namespace {

// Runs `compress` over the state record as the array the compressions take.
template <typename Compress>
void CompressInto(T4x4LongWordRecord& state, const uint8_t* blocks, size_t count,
                  Compress compress) {
  uint32_t words[4] = {state.A, state.B, state.C, state.D};
  compress(words, blocks, count);
  state = {words[0], words[1], words[2], words[3]};
}

}  // namespace

void TIdHashMessageDigest::TransformBlocks(const uint8_t* blocks, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(FCBuffer.data(), blocks + i * kBlockSize, kBlockSize);
    TransformBlock();
  }
}

bool TIdHashMessageDigest4::IsIntfAvailable() {
  return TIdHashIntF::IsIntfAvailable() && ProviderHooks().IsMD4HashIntfAvail();
}

std::string TIdHashMessageDigest4::DigestToHex(const TIdBytes& AValue) {
  return BytesToHex(AValue.data(), std::min<size_t>(AValue.size(), 16));
}

TIdBytes TIdHashMessageDigest4::NativeDigestFromStream(TIdStream& AStream, int64_t ACount) {
  // A zero or negative count digests the empty message.
  const uint64_t length = ACount > 0 ? static_cast<uint64_t>(ACount) : 0;
  FState = {kMdInitialWords[0], kMdInitialWords[1], kMdInitialWords[2], kMdInitialWords[3]};

  size_t tail = 0;  // bytes of the last partial block, already in FCBuffer
  for (uint64_t remaining = length; remaining > 0;) {
    const auto request = static_cast<size_t>(std::min<uint64_t>(remaining, kReadRequest));
    const uint8_t* data = AStream.ReadInPlace(request);
    // A stream that cannot hand out its bytes in place is read into readBuffer_, which grows only
    // when a request exceeds its size.
    if (data == nullptr) {
      if (readBuffer_.size() < request) readBuffer_.resize(request);
      AStream.ReadBuffer(readBuffer_.data(), request);
      data = readBuffer_.data();
    }
    const size_t blocks = request / kBlockSize;
    if (blocks > 0) TransformBlocks(data, blocks);
    // Only the last request can end inside a block: the others are whole
    // multiples of it.
    tail = request % kBlockSize;
    // With a length of 1,000, one request compresses 15 blocks (960 bytes) and leaves the last 40
    // bytes in FCBuffer.
    if (tail > 0) std::memcpy(FCBuffer.data(), data + blocks * kBlockSize, tail);
    remaining -= request;
  }

  // The final blocks: the frame may need one more block than FCBuffer holds.
  std::array<uint8_t, 2 * kBlockSize> last;
  std::memcpy(last.data(), FCBuffer.data(), tail);
  // The returned count of filled blocks is compressed: a 40-byte tail leaves room for the padding
  // and length in one block, while a 60-byte tail needs two.
  TransformBlocks(last.data(), WriteMdFinalBlocks(last.data(), tail, length));

  TIdBytes digest(16);
  // Each state word goes out least significant byte first, A to D, on any processor.
  StoreLittleEndian32(digest.data() + 0, FState.A);
  StoreLittleEndian32(digest.data() + 4, FState.B);
  StoreLittleEndian32(digest.data() + 8, FState.C);
  StoreLittleEndian32(digest.data() + 12, FState.D);
  return digest;
}

void TIdHashMessageDigest4::TransformBlock() { TransformBlocks(FCBuffer.data(), 1); }

void TIdHashMessageDigest4::TransformBlocks(const uint8_t* blocks, size_t count) {
  CompressInto(FState, blocks, count, Md4Compress);
}

TIdHashIntCtx TIdHashMessageDigest4::OpenProviderContext() {
  return ProviderHooks().GetMD4HashInst();
}

bool TIdHashMessageDigest5::IsIntfAvailable() {
  return TIdHashIntF::IsIntfAvailable() && ProviderHooks().IsMD5HashIntfAvail();
}

void TIdHashMessageDigest5::TransformBlock() { TransformBlocks(FCBuffer.data(), 1); }

void TIdHashMessageDigest5::TransformBlocks(const uint8_t* blocks, size_t count) {
  CompressInto(FState, blocks, count, Md5Compress);
}

TIdHashIntCtx TIdHashMessageDigest5::OpenProviderContext() {
  return ProviderHooks().GetMD5HashInst();
}

}  // namespace morvalin
