// The lane kernels of the multi-buffer MD5: each compresses the next blocks
// of several independent messages at once, one message per SIMD lane.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvalin {

inline constexpr size_t kMaxMd5Lanes = 32;

// The chaining words of every lane, one row per word, so that a row of lanes
// loads as vectors.
struct Md5LaneState {
  alignas(64) uint32_t a[kMaxMd5Lanes];
  alignas(64) uint32_t b[kMaxMd5Lanes];
  alignas(64) uint32_t c[kMaxMd5Lanes];
  alignas(64) uint32_t d[kMaxMd5Lanes];
};

// Folds `count` consecutive 64-byte blocks starting at blocks[lane] into the
// state of each lane below the kernel's width. No alignment is required.
using Md5LaneKernel = void (*)(Md5LaneState& state, const uint8_t* const* blocks, size_t count);

// One lane through the one-stream compression.
void Md5LanesScalar(Md5LaneState& state, const uint8_t* const* blocks, size_t count);

// The SIMD kernels exist for x86. On 64-bit Windows only when they are
// assembled with unaligned vector moves: GCC cannot align the stack there
// beyond 16 bytes, so an aligned move of a spilled vector register would
// fault.
#if (defined(__x86_64__) || defined(__i386__)) && \
    (!defined(_WIN64) || defined(MORVALIN_UNALIGNED_VECTOR_MOVES))
#define MORVALIN_MD5_SIMD_LANES 1
#else
#define MORVALIN_MD5_SIMD_LANES 0
#endif

#if MORVALIN_MD5_SIMD_LANES
void Md5LanesAvx2x8(Md5LaneState& state, const uint8_t* const* blocks, size_t count);
void Md5LanesAvx2x16(Md5LaneState& state, const uint8_t* const* blocks, size_t count);
void Md5LanesAvx512x16(Md5LaneState& state, const uint8_t* const* blocks, size_t count);
void Md5LanesAvx512x32(Md5LaneState& state, const uint8_t* const* blocks, size_t count);
#endif

}  // namespace morvalin
