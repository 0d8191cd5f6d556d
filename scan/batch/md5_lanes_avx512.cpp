// MD5 in the 16 lanes of AVX-512 registers, one group or two interleaved.
// Compiled for AVX-512 function by function, so the rest of the program runs
// on any x86 processor; the dispatcher calls these only where the processor
// and the system support the registers.
#include "scan/batch/md5_lanes.h"

#if MORVALIN_MD5_SIMD_LANES

// GCC 12 takes the deliberately undefined inputs inside the intrinsics for
// uninitialised variables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "scan/digest/md5_steps.h"

#define MORVALIN_AVX512 __attribute__((target("avx512f")))
#define MORVALIN_AVX512_INLINE MORVALIN_AVX512 inline __attribute__((always_inline))

namespace morvalin {

namespace {

// The auxiliary functions of RFC 1321.
constexpr uint8_t FunctionF(uint8_t x, uint8_t y, uint8_t z) {
  return static_cast<uint8_t>((x & y) | (~x & z));
}
constexpr uint8_t FunctionG(uint8_t x, uint8_t y, uint8_t z) {
  return static_cast<uint8_t>((x & z) | (y & ~z));
}
constexpr uint8_t FunctionH(uint8_t x, uint8_t y, uint8_t z) {
  return static_cast<uint8_t>(x ^ y ^ z);
}
constexpr uint8_t FunctionI(uint8_t x, uint8_t y, uint8_t z) {
  return static_cast<uint8_t>(y ^ (x | ~z));
}

// f(b, c, d) as truth tables for vpternlogd(d, b, c), whose operands stand
// for the columns 0xF0, 0xCC, 0xAA. vpternlogd overwrites its first operand;
// d comes first because a step uses it last, so no copy is needed.
constexpr int kTernaryF = FunctionF(0xCC, 0xAA, 0xF0);
constexpr int kTernaryG = FunctionG(0xCC, 0xAA, 0xF0);
constexpr int kTernaryH = FunctionH(0xCC, 0xAA, 0xF0);
constexpr int kTernaryI = FunctionI(0xCC, 0xAA, 0xF0);

// An empty barrier: the compiler must materialise `v` here, so it cannot
// fold the additions of the message word and the constant into the chain
// that waits for the previous step.
MORVALIN_AVX512_INLINE void KeepApart(__m512i& v) { asm("" : "+v"(v)); }

// The 16 message words of the lanes' current blocks, word i of every lane in
// w[i]: 16 rows of 16 words transposed, which is faster than gathers.
MORVALIN_AVX512_INLINE void LoadWords(__m512i w[16], const uint8_t* const* blocks, size_t offset) {
  __m512i r[16];
#pragma GCC unroll 16
  for (int lane = 0; lane < 16; ++lane) r[lane] = _mm512_loadu_si512(blocks[lane] + offset);
  // Pairs of rows, then quadruples: per 128-bit part, t holds word j of four
  // rows.
  __m512i t[16];
#pragma GCC unroll 8
  for (int i = 0; i < 16; i += 2) {
    t[i] = _mm512_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm512_unpackhi_epi32(r[i], r[i + 1]);
  }
  __m512i u[16];
#pragma GCC unroll 4
  for (int g = 0; g < 16; g += 4) {
    u[g] = _mm512_unpacklo_epi64(t[g], t[g + 2]);
    u[g + 1] = _mm512_unpackhi_epi64(t[g], t[g + 2]);
    u[g + 2] = _mm512_unpacklo_epi64(t[g + 1], t[g + 3]);
    u[g + 3] = _mm512_unpackhi_epi64(t[g + 1], t[g + 3]);
  }
  // u[4g + j], part k: word 4k + j of rows 4g..4g+3. Transpose the 128-bit
  // parts to bring the four row groups of one word together.
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    const __m512i low01 = _mm512_shuffle_i32x4(u[j], u[4 + j], 0x44);
    const __m512i high01 = _mm512_shuffle_i32x4(u[j], u[4 + j], 0xEE);
    const __m512i low23 = _mm512_shuffle_i32x4(u[8 + j], u[12 + j], 0x44);
    const __m512i high23 = _mm512_shuffle_i32x4(u[8 + j], u[12 + j], 0xEE);
    w[j] = _mm512_shuffle_i32x4(low01, low23, 0x88);
    w[4 + j] = _mm512_shuffle_i32x4(low01, low23, 0xDD);
    w[8 + j] = _mm512_shuffle_i32x4(high01, high23, 0x88);
    w[12 + j] = _mm512_shuffle_i32x4(high01, high23, 0xDD);
  }
}

MORVALIN_AVX512_INLINE __m512i Add(__m512i x, __m512i y) { return _mm512_add_epi32(x, y); }

// The constants are read from memory, broadcast as they are loaded; built
// from immediates, each would cost two more instructions.
MORVALIN_AVX512_INLINE const uint32_t* SineTable() {
  const uint32_t* table = kMd5Sine;
  asm("" : "+r"(table));
  return table;
}
MORVALIN_AVX512_INLINE __m512i Sine(const uint32_t* table, int i) {
  return _mm512_set1_epi32(static_cast<int>(table[i]));
}

}  // namespace

// a = b + ((a + f(b, c, d) + x + t) <<< s). When a step begins, a already
// holds a + x + t: each step adds the next step's word and constant to that
// step's a (this step's d), off the chain that waits for b.
#define MORVALIN_STEP512(i, f, a, b, c, d, s, xNext)             \
  {                                                              \
    __m512i next = Add(d, Add(xNext, Sine(sine, i + 1)));        \
    KeepApart(next);                                             \
    a = Add(a, _mm512_ternarylogic_epi32(d, b, c, kTernary##f)); \
    a = Add(_mm512_rol_epi32(a, s), b);                          \
    d = next;                                                    \
  }
#define MORVALIN_LAST512(i, f, a, b, c, d, s)                    \
  {                                                              \
    a = Add(a, _mm512_ternarylogic_epi32(d, b, c, kTernary##f)); \
    a = Add(_mm512_rol_epi32(a, s), b);                          \
  }
#define MORVALIN_STEP_ONE_GROUP(i, f, a, b, c, d, k, s, kNext) \
  MORVALIN_STEP512(i, f, a, b, c, d, s, w[kNext])
#define MORVALIN_LAST_ONE_GROUP(i, f, a, b, c, d, k, s, kNext) MORVALIN_LAST512(i, f, a, b, c, d, s)
#define MORVALIN_STEP_TWO_GROUPS(i, f, a, b, c, d, k, s, kNext) \
  MORVALIN_STEP512(i, f, a##0, b##0, c##0, d##0, s, w0[kNext])  \
  MORVALIN_STEP512(i, f, a##1, b##1, c##1, d##1, s, w1[kNext])
#define MORVALIN_LAST_TWO_GROUPS(i, f, a, b, c, d, k, s, kNext) \
  MORVALIN_LAST512(i, f, a##0, b##0, c##0, d##0, s)             \
  MORVALIN_LAST512(i, f, a##1, b##1, c##1, d##1, s)

MORVALIN_AVX512 __attribute__((noinline)) void Md5LanesAvx512x16(Md5LaneState& state,
                                                                 const uint8_t* const* blocks,
                                                                 size_t count) {
  __m512i a = _mm512_load_si512(state.a);
  __m512i b = _mm512_load_si512(state.b);
  __m512i c = _mm512_load_si512(state.c);
  __m512i d = _mm512_load_si512(state.d);
  const uint8_t* lanes[16];
  for (int lane = 0; lane < 16; ++lane) lanes[lane] = blocks[lane];
  const uint32_t* sine = SineTable();
  for (size_t offset = 0, end = count * 64; offset < end; offset += 64) {
    __m512i w[16];
    LoadWords(w, lanes, offset);
    const __m512i aa = a, bb = b, cc = c, dd = d;
    a = Add(a, Add(w[0], Sine(sine, 0)));
    MORVALIN_MD5_STEPS(MORVALIN_STEP_ONE_GROUP, MORVALIN_LAST_ONE_GROUP)
    a = Add(a, aa);
    b = Add(b, bb);
    c = Add(c, cc);
    d = Add(d, dd);
  }
  _mm512_store_si512(state.a, a);
  _mm512_store_si512(state.b, b);
  _mm512_store_si512(state.c, c);
  _mm512_store_si512(state.d, d);
}

// Two independent groups of 16 lanes, step by step, so that one group's
// step fills the latency of the other's.
MORVALIN_AVX512 __attribute__((noinline)) void Md5LanesAvx512x32(Md5LaneState& state,
                                                                 const uint8_t* const* blocks,
                                                                 size_t count) {
  __m512i a0 = _mm512_load_si512(state.a), a1 = _mm512_load_si512(state.a + 16);
  __m512i b0 = _mm512_load_si512(state.b), b1 = _mm512_load_si512(state.b + 16);
  __m512i c0 = _mm512_load_si512(state.c), c1 = _mm512_load_si512(state.c + 16);
  __m512i d0 = _mm512_load_si512(state.d), d1 = _mm512_load_si512(state.d + 16);
  const uint8_t* lanes[32];
  for (int lane = 0; lane < 32; ++lane) lanes[lane] = blocks[lane];
  const uint32_t* sine = SineTable();
  for (size_t offset = 0, end = count * 64; offset < end; offset += 64) {
    __m512i w0[16];
    __m512i w1[16];
    LoadWords(w0, lanes, offset);
    LoadWords(w1, lanes + 16, offset);
    const __m512i aa0 = a0, bb0 = b0, cc0 = c0, dd0 = d0;
    const __m512i aa1 = a1, bb1 = b1, cc1 = c1, dd1 = d1;
    a0 = Add(a0, Add(w0[0], Sine(sine, 0)));
    a1 = Add(a1, Add(w1[0], Sine(sine, 0)));
    MORVALIN_MD5_STEPS(MORVALIN_STEP_TWO_GROUPS, MORVALIN_LAST_TWO_GROUPS)
    a0 = Add(a0, aa0);
    b0 = Add(b0, bb0);
    c0 = Add(c0, cc0);
    d0 = Add(d0, dd0);
    a1 = Add(a1, aa1);
    b1 = Add(b1, bb1);
    c1 = Add(c1, cc1);
    d1 = Add(d1, dd1);
  }
  _mm512_store_si512(state.a, a0);
  _mm512_store_si512(state.a + 16, a1);
  _mm512_store_si512(state.b, b0);
  _mm512_store_si512(state.b + 16, b1);
  _mm512_store_si512(state.c, c0);
  _mm512_store_si512(state.c + 16, c1);
  _mm512_store_si512(state.d, d0);
  _mm512_store_si512(state.d + 16, d1);
}

#undef MORVALIN_STEP512
#undef MORVALIN_LAST512
#undef MORVALIN_LAST_ONE_GROUP
#undef MORVALIN_LAST_TWO_GROUPS
#undef MORVALIN_STEP_ONE_GROUP
#undef MORVALIN_STEP_TWO_GROUPS

}  // namespace morvalin

#pragma GCC diagnostic pop

#endif
