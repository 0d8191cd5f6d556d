// The MD4 compression function (RFC 1320, section 3.4).
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvalin {

// Folds `blockCount` consecutive 64-byte blocks at `blocks` into `state`
// (A, B, C, D). The blocks are read in place; no alignment is required.
void Md4Compress(uint32_t state[4], const uint8_t* blocks, size_t blockCount);

}  // namespace morvalin
