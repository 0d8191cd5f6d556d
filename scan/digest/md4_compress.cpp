/*
 * Runs the MD4 compression function over whole 64-byte blocks, chaining four 32-bit words from
 * block to block. For each block Md4Compress loads sixteen message words, saves the starting
 * words, runs three rounds of sixteen MD4_STEP calls with F, G and H in turn, and adds the saved
 * words back. Padding and the length field are left to the caller, which passes complete blocks
 * only; `state` is both the chain read in and the chain written out.
 */
#include "scan/digest/md4_compress.h"

#include <bit>

#include "scan/digest/block_words.h"

namespace morvalin {

namespace {

// Takes y's bit where x has a 1 and z's bit where x has a 0; e.g. x=0b10, y=0b11, z=0b00 gives
// 0b10.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// Majority: a bit is set where at least two of the three inputs have it set.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

}  // namespace

// One step: a = (a + f(b, c, d) + x + k) <<< s, with k the round's constant.
#define MD4_STEP(f, a, b, c, d, x, k, s) \
  a += (x) + (k);                        \
  a = std::rotl(a + f(b, c, d), s)

void Md4Compress(uint32_t state[4], const uint8_t* blocks, size_t blockCount) {
  uint32_t a = state[0];
  uint32_t b = state[1];
  uint32_t c = state[2];
  uint32_t d = state[3];
  // With blockCount 2 the body runs on blocks and blocks + 64; with 0 it never runs and state is
  // rewritten unchanged.
  for (const uint8_t* block = blocks; blockCount > 0; --blockCount, block += 64) {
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
    const uint32_t aa = a;
    const uint32_t bb = b;
    const uint32_t cc = c;
    const uint32_t dd = d;

    // Round 1 adds a zero constant so one macro serves all rounds; the roles rotate a, d, c, b, so
    // each word is rewritten every fourth step.
    MD4_STEP(F, a, b, c, d, x0, 0, 3);
    MD4_STEP(F, d, a, b, c, x1, 0, 7);
    MD4_STEP(F, c, d, a, b, x2, 0, 11);
    MD4_STEP(F, b, c, d, a, x3, 0, 19);
    MD4_STEP(F, a, b, c, d, x4, 0, 3);
    MD4_STEP(F, d, a, b, c, x5, 0, 7);
    MD4_STEP(F, c, d, a, b, x6, 0, 11);
    MD4_STEP(F, b, c, d, a, x7, 0, 19);
    MD4_STEP(F, a, b, c, d, x8, 0, 3);
    MD4_STEP(F, d, a, b, c, x9, 0, 7);
    MD4_STEP(F, c, d, a, b, x10, 0, 11);
    MD4_STEP(F, b, c, d, a, x11, 0, 19);
    MD4_STEP(F, a, b, c, d, x12, 0, 3);
    MD4_STEP(F, d, a, b, c, x13, 0, 7);
    MD4_STEP(F, c, d, a, b, x14, 0, 11);
    MD4_STEP(F, b, c, d, a, x15, 0, 19);

    // Round 2 reads the words column-wise: step j takes word 4*(j % 4) + j / 4, giving 0, 4, 8,
    // 12, 1 and so on.
    MD4_STEP(G, a, b, c, d, x0, 0x5a827999, 3);
    MD4_STEP(G, d, a, b, c, x4, 0x5a827999, 5);
    MD4_STEP(G, c, d, a, b, x8, 0x5a827999, 9);
    MD4_STEP(G, b, c, d, a, x12, 0x5a827999, 13);
    MD4_STEP(G, a, b, c, d, x1, 0x5a827999, 3);
    MD4_STEP(G, d, a, b, c, x5, 0x5a827999, 5);
    MD4_STEP(G, c, d, a, b, x9, 0x5a827999, 9);
    MD4_STEP(G, b, c, d, a, x13, 0x5a827999, 13);
    MD4_STEP(G, a, b, c, d, x2, 0x5a827999, 3);
    MD4_STEP(G, d, a, b, c, x6, 0x5a827999, 5);
    MD4_STEP(G, c, d, a, b, x10, 0x5a827999, 9);
    MD4_STEP(G, b, c, d, a, x14, 0x5a827999, 13);
    MD4_STEP(G, a, b, c, d, x3, 0x5a827999, 3);
    MD4_STEP(G, d, a, b, c, x7, 0x5a827999, 5);
    MD4_STEP(G, c, d, a, b, x11, 0x5a827999, 9);
    MD4_STEP(G, b, c, d, a, x15, 0x5a827999, 13);

    // Round 3 takes the words in bit-reversed index order: step 1 is 0001, reversed 1000, so word
    // 8.
    MD4_STEP(H, a, b, c, d, x0, 0x6ed9eba1, 3);
    MD4_STEP(H, d, a, b, c, x8, 0x6ed9eba1, 9);
    MD4_STEP(H, c, d, a, b, x4, 0x6ed9eba1, 11);
    MD4_STEP(H, b, c, d, a, x12, 0x6ed9eba1, 15);
    MD4_STEP(H, a, b, c, d, x2, 0x6ed9eba1, 3);
    MD4_STEP(H, d, a, b, c, x10, 0x6ed9eba1, 9);
    MD4_STEP(H, c, d, a, b, x6, 0x6ed9eba1, 11);
    MD4_STEP(H, b, c, d, a, x14, 0x6ed9eba1, 15);
    MD4_STEP(H, a, b, c, d, x1, 0x6ed9eba1, 3);
    MD4_STEP(H, d, a, b, c, x9, 0x6ed9eba1, 9);
    MD4_STEP(H, c, d, a, b, x5, 0x6ed9eba1, 11);
    MD4_STEP(H, b, c, d, a, x13, 0x6ed9eba1, 15);
    MD4_STEP(H, a, b, c, d, x3, 0x6ed9eba1, 3);
    MD4_STEP(H, d, a, b, c, x11, 0x6ed9eba1, 9);
    MD4_STEP(H, c, d, a, b, x7, 0x6ed9eba1, 11);
    MD4_STEP(H, b, c, d, a, x15, 0x6ed9eba1, 15);
    // Feed-forward modulo 2^32: the new chain depends on the old chain as well as on the rounds'
    // output.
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

#undef MD4_STEP

}  // namespace morvalin
