#include "scan/digest/md5_compress.h"

#include <bit>

#include "scan/digest/block_words.h"
#include "scan/digest/md5_steps.h"

namespace morvalin {

namespace {

// The auxiliary functions of RFC 1321 in forms that need one operation less
// than the textbook ones; the results are identical bit for bit.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// G's two terms share no bits, so they are added apart: the one without x
// (the previous step's result) is ready early.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) + (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

}  // namespace

// One step: a = b + ((a + f(b, c, d) + x[k] + T[i]) <<< s). The word and
// the constant are added first, off the critical path through f. The next
// step's word is for the lane kernels, which load it ahead.
#define MD5_STEP(i, f, a, b, c, d, k, s, next) \
  a += x[k] + kMd5Sine[i];                     \
  a += f(b, c, d);                             \
  a = std::rotl(a, s) + (b);

void Md5Compress(uint32_t state[4], const uint8_t* blocks, size_t blockCount) {
  uint32_t a = state[0];
  uint32_t b = state[1];
  uint32_t c = state[2];
  uint32_t d = state[3];
  for (const uint8_t* block = blocks; blockCount > 0; --blockCount, block += 64) {
    uint32_t x[16];
    for (size_t k = 0; k < 16; ++k) x[k] = LoadLittleEndian32(block + 4 * k);
    const uint32_t aa = a;
    const uint32_t bb = b;
    const uint32_t cc = c;
    const uint32_t dd = d;
    MORVALIN_MD5_STEPS(MD5_STEP, MD5_STEP)
    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef MD5_STEP

}  // namespace morvalin
