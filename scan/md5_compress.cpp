#include "scan/md5_compress.h"

#include <bit>

#include "scan/block_words.h"

namespace morvalin {

namespace {

// The auxiliary functions of RFC 1321 in forms that need one operation less
// than the textbook ones; the results are identical bit for bit.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// G's two terms share no bits, so they are added apart: the one without x
// (the previous step's result) is ready early.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) + (y & ~z); }
// Parity of the three words, for round 3.
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
// For round 4; e.g. with z all ones, ~z is 0 and the result is y ^ x.
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

}  // namespace

// One step: a = b + ((a + f(b, c, d) + x + t) <<< s). The word and the
// constant are added first, off the critical path through f.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  a += (x) + (t);                        \
  a += f(b, c, d);                       \
  a = std::rotl(a, s) + (b)

void Md5Compress(uint32_t state[4], const uint8_t* blocks, size_t blockCount) {
  uint32_t a = state[0];
  uint32_t b = state[1];
  uint32_t c = state[2];
  uint32_t d = state[3];
  // block advances 64 bytes per pass, so blockCount n reads 64 * n bytes from blocks.
  for (const uint8_t* block = blocks; blockCount > 0; --blockCount, block += 64) {
    // Word k comes from bytes 4k to 4k + 3; all sixteen are loaded before any step, as rounds 2 to
    // 4 use them out of order.
    const uint32_t x0 = LoadLittleEndian32(block + 0);
    const uint32_t x1 = LoadLittleEndian32(block + 4);
    const uint32_t x2 = LoadLittleEndian32(block + 8);
    const uint32_t x3 = LoadLittleEndian32(block + 12);
    const uint32_t x4 = LoadLittleEndian32(block + 16);
    const uint32_t x5 = LoadLittleEndian32(block + 20);
    const uint32_t x6 = LoadLittleEndian32(block + 24);
    const uint32_t x7 = LoadLittleEndian32(block + 28);
    const uint32_t x8 = LoadLittleEndian32(block + 32);
    const uint32_t x9 = LoadLittleEndian32(block + 36);
    const uint32_t x10 = LoadLittleEndian32(block + 40);
    const uint32_t x11 = LoadLittleEndian32(block + 44);
    const uint32_t x12 = LoadLittleEndian32(block + 48);
    const uint32_t x13 = LoadLittleEndian32(block + 52);
    const uint32_t x14 = LoadLittleEndian32(block + 56);
    const uint32_t x15 = LoadLittleEndian32(block + 60);
    // Saved for the feed-forward after the 64th step.
    const uint32_t aa = a;
    const uint32_t bb = b;
    const uint32_t cc = c;
    const uint32_t dd = d;

    // Round 1 takes words 0 to 15 in order with shifts 7, 12, 17, 22; each step rewrites one word,
    // rotating a, d, c, b.
    MD5_STEP(F, a, b, c, d, x0, 0xd76aa478, 7);
    MD5_STEP(F, d, a, b, c, x1, 0xe8c7b756, 12);
    MD5_STEP(F, c, d, a, b, x2, 0x242070db, 17);
    MD5_STEP(F, b, c, d, a, x3, 0xc1bdceee, 22);
    MD5_STEP(F, a, b, c, d, x4, 0xf57c0faf, 7);
    MD5_STEP(F, d, a, b, c, x5, 0x4787c62a, 12);
    MD5_STEP(F, c, d, a, b, x6, 0xa8304613, 17);
    MD5_STEP(F, b, c, d, a, x7, 0xfd469501, 22);
    MD5_STEP(F, a, b, c, d, x8, 0x698098d8, 7);
    MD5_STEP(F, d, a, b, c, x9, 0x8b44f7af, 12);
    MD5_STEP(F, c, d, a, b, x10, 0xffff5bb1, 17);
    MD5_STEP(F, b, c, d, a, x11, 0x895cd7be, 22);
    MD5_STEP(F, a, b, c, d, x12, 0x6b901122, 7);
    MD5_STEP(F, d, a, b, c, x13, 0xfd987193, 12);
    MD5_STEP(F, c, d, a, b, x14, 0xa679438e, 17);
    MD5_STEP(F, b, c, d, a, x15, 0x49b40821, 22);

    // Round 2: step j takes word (1 + 5j) mod 16, e.g. j = 3 gives 16 mod 16 = 0; shifts 5, 9, 14,
    // 20.
    MD5_STEP(G, a, b, c, d, x1, 0xf61e2562, 5);
    MD5_STEP(G, d, a, b, c, x6, 0xc040b340, 9);
    MD5_STEP(G, c, d, a, b, x11, 0x265e5a51, 14);
    MD5_STEP(G, b, c, d, a, x0, 0xe9b6c7aa, 20);
    MD5_STEP(G, a, b, c, d, x5, 0xd62f105d, 5);
    MD5_STEP(G, d, a, b, c, x10, 0x02441453, 9);
    MD5_STEP(G, c, d, a, b, x15, 0xd8a1e681, 14);
    MD5_STEP(G, b, c, d, a, x4, 0xe7d3fbc8, 20);
    MD5_STEP(G, a, b, c, d, x9, 0x21e1cde6, 5);
    MD5_STEP(G, d, a, b, c, x14, 0xc33707d6, 9);
    MD5_STEP(G, c, d, a, b, x3, 0xf4d50d87, 14);
    MD5_STEP(G, b, c, d, a, x8, 0x455a14ed, 20);
    MD5_STEP(G, a, b, c, d, x13, 0xa9e3e905, 5);
    MD5_STEP(G, d, a, b, c, x2, 0xfcefa3f8, 9);
    MD5_STEP(G, c, d, a, b, x7, 0x676f02d9, 14);
    MD5_STEP(G, b, c, d, a, x12, 0x8d2a4c8a, 20);

    // Round 3: word (5 + 3j) mod 16, so 5, 8, 11, 14, 1; shifts 4, 11, 16, 23.
    MD5_STEP(H, a, b, c, d, x5, 0xfffa3942, 4);
    MD5_STEP(H, d, a, b, c, x8, 0x8771f681, 11);
    MD5_STEP(H, c, d, a, b, x11, 0x6d9d6122, 16);
    MD5_STEP(H, b, c, d, a, x14, 0xfde5380c, 23);
    MD5_STEP(H, a, b, c, d, x1, 0xa4beea44, 4);
    MD5_STEP(H, d, a, b, c, x4, 0x4bdecfa9, 11);
    MD5_STEP(H, c, d, a, b, x7, 0xf6bb4b60, 16);
    MD5_STEP(H, b, c, d, a, x10, 0xbebfbc70, 23);
    MD5_STEP(H, a, b, c, d, x13, 0x289b7ec6, 4);
    MD5_STEP(H, d, a, b, c, x0, 0xeaa127fa, 11);
    MD5_STEP(H, c, d, a, b, x3, 0xd4ef3085, 16);
    MD5_STEP(H, b, c, d, a, x6, 0x04881d05, 23);
    MD5_STEP(H, a, b, c, d, x9, 0xd9d4d039, 4);
    MD5_STEP(H, d, a, b, c, x12, 0xe6db99e5, 11);
    MD5_STEP(H, c, d, a, b, x15, 0x1fa27cf8, 16);
    MD5_STEP(H, b, c, d, a, x2, 0xc4ac5665, 23);

    // Round 4: word 7j mod 16, so 0, 7, 14, 5; shifts 6, 10, 15, 21.
    MD5_STEP(I, a, b, c, d, x0, 0xf4292244, 6);
    MD5_STEP(I, d, a, b, c, x7, 0x432aff97, 10);
    MD5_STEP(I, c, d, a, b, x14, 0xab9423a7, 15);
    MD5_STEP(I, b, c, d, a, x5, 0xfc93a039, 21);
    MD5_STEP(I, a, b, c, d, x12, 0x655b59c3, 6);
    MD5_STEP(I, d, a, b, c, x3, 0x8f0ccc92, 10);
    MD5_STEP(I, c, d, a, b, x10, 0xffeff47d, 15);
    MD5_STEP(I, b, c, d, a, x1, 0x85845dd1, 21);
    MD5_STEP(I, a, b, c, d, x8, 0x6fa87e4f, 6);
    MD5_STEP(I, d, a, b, c, x15, 0xfe2ce6e0, 10);
    MD5_STEP(I, c, d, a, b, x6, 0xa3014314, 15);
    MD5_STEP(I, b, c, d, a, x13, 0x4e0811a1, 21);
    MD5_STEP(I, a, b, c, d, x4, 0xf7537e82, 6);
    MD5_STEP(I, d, a, b, c, x11, 0xbd3af235, 10);
    MD5_STEP(I, c, d, a, b, x2, 0x2ad7d2bb, 15);
    MD5_STEP(I, b, c, d, a, x9, 0xeb86d391, 21);
    // Feed-forward modulo 2^32: the new chain depends on the old one as well as on the 64 steps.
    a += aa;
    b += bb;
    c += cc;
    d += dd;
  }
  // Written back once after all blocks; the loop works on locals only.
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

#undef MD5_STEP

}  // namespace morvalin
