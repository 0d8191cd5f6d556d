// MD5 in the 8 lanes of AVX2 registers, one group or two interleaved.
// Compiled for AVX2 function by function and for nothing wider: these
// kernels must run on processors without AVX-512, so no AVX-512 instruction
// may creep in from the build's or a caller's flags.
#include "scan/batch/md5_lanes.h"

#if MORVALIN_MD5_SIMD_LANES

// GCC 12 takes the deliberately undefined inputs inside the intrinsics for
// uninitialised variables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "scan/digest/md5_steps.h"

#define MORVALIN_AVX2 __attribute__((target("avx2,no-avx512f")))
#define MORVALIN_AVX2_INLINE MORVALIN_AVX2 inline __attribute__((always_inline))

namespace morvalin {

namespace {

// See the AVX-512 kernels: keeps the compiler from regrouping a step.
MORVALIN_AVX2_INLINE void KeepApart(__m256i& v) { asm("" : "+x"(v)); }

MORVALIN_AVX2_INLINE __m256i Add(__m256i x, __m256i y) { return _mm256_add_epi32(x, y); }

// The constants are read from memory, broadcast as they are loaded; built
// from immediates, each would cost two more instructions.
MORVALIN_AVX2_INLINE const uint32_t* SineTable() {
  const uint32_t* table = kMd5Sine;
  asm("" : "+r"(table));
  return table;
}
MORVALIN_AVX2_INLINE __m256i Sine(const uint32_t* table, int i) {
  return _mm256_set1_epi32(static_cast<int>(table[i]));
}
MORVALIN_AVX2_INLINE __m256i Load128(const uint8_t* p) {
  return _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The 16 message words of the lanes' current blocks, word i of every lane in
// w[i]. Each row holds four words of lane i and of lane i + 4, so one 4x4
// transpose inside the 128-bit halves serves both halves.
MORVALIN_AVX2_INLINE void LoadWords(__m256i w[16], const uint8_t* const* blocks, size_t offset) {
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    __m256i r[4];
#pragma GCC unroll 4
    for (int lane = 0; lane < 4; ++lane) {
      const __m128i high =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[lane + 4] + offset + 16 * k));
      r[lane] = _mm256_inserti128_si256(Load128(blocks[lane] + offset + 16 * k), high, 1);
    }
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]);
    const __m256i t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]);
    const __m256i t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    w[4 * k] = _mm256_unpacklo_epi64(t0, t2);
    w[4 * k + 1] = _mm256_unpackhi_epi64(t0, t2);
    w[4 * k + 2] = _mm256_unpacklo_epi64(t1, t3);
    w[4 * k + 3] = _mm256_unpackhi_epi64(t1, t3);
  }
}

// Each auxiliary function in two parts: Prep uses only c and d, which are
// ready early; Mix brings in b, the word the previous step just produced.
MORVALIN_AVX2_INLINE __m256i PrepF(__m256i&, __m256i c, __m256i d) {
  return _mm256_xor_si256(c, d);
}
MORVALIN_AVX2_INLINE __m256i MixF(__m256i b, __m256i, __m256i d, __m256i p) {
  return _mm256_xor_si256(d, _mm256_and_si256(b, p));
}
// G = (b & d) | (c & ~d): the two terms share no bit, so they may be added
// to a one at a time.
MORVALIN_AVX2_INLINE __m256i PrepG(__m256i& a, __m256i c, __m256i d) {
  a = Add(a, _mm256_andnot_si256(d, c));
  return d;
}
MORVALIN_AVX2_INLINE __m256i MixG(__m256i b, __m256i, __m256i, __m256i p) {
  return _mm256_and_si256(b, p);
}
MORVALIN_AVX2_INLINE __m256i PrepH(__m256i&, __m256i c, __m256i d) {
  return _mm256_xor_si256(c, d);
}
MORVALIN_AVX2_INLINE __m256i MixH(__m256i b, __m256i, __m256i, __m256i p) {
  return _mm256_xor_si256(b, p);
}
MORVALIN_AVX2_INLINE __m256i PrepI(__m256i&, __m256i, __m256i d) {
  return _mm256_xor_si256(d, _mm256_set1_epi32(-1));
}
MORVALIN_AVX2_INLINE __m256i MixI(__m256i b, __m256i c, __m256i, __m256i p) {
  return _mm256_xor_si256(c, _mm256_or_si256(b, p));
}

}  // namespace

#define MORVALIN_STEP256(f, a, b, c, d, x, t, s)                                          \
  {                                                                                       \
    a = Add(a, Add(x, t));                                                                \
    __m256i prep = Prep##f(a, c, d);                                                      \
    KeepApart(a);                                                                         \
    KeepApart(prep);                                                                      \
    a = Add(a, Mix##f(b, c, d, prep));                                                    \
    a = Add(_mm256_or_si256(_mm256_slli_epi32(a, s), _mm256_srli_epi32(a, 32 - (s))), b); \
  }
#define MORVALIN_STEP_ONE_GROUP(i, f, a, b, c, d, k, s, kNext) \
  MORVALIN_STEP256(f, a, b, c, d, w[k], Sine(sine, i), s)
#define MORVALIN_STEP_TWO_GROUPS(i, f, a, b, c, d, k, s, kNext)        \
  MORVALIN_STEP256(f, a##0, b##0, c##0, d##0, w0[k], Sine(sine, i), s) \
  MORVALIN_STEP256(f, a##1, b##1, c##1, d##1, w1[k], Sine(sine, i), s)

MORVALIN_AVX2 __attribute__((noinline)) void Md5LanesAvx2x8(Md5LaneState& state,
                                                            const uint8_t* const* blocks,
                                                            size_t count) {
  auto* rowA = reinterpret_cast<__m256i*>(state.a);
  auto* rowB = reinterpret_cast<__m256i*>(state.b);
  auto* rowC = reinterpret_cast<__m256i*>(state.c);
  auto* rowD = reinterpret_cast<__m256i*>(state.d);
  __m256i a = _mm256_load_si256(rowA);
  __m256i b = _mm256_load_si256(rowB);
  __m256i c = _mm256_load_si256(rowC);
  __m256i d = _mm256_load_si256(rowD);
  const uint8_t* lanes[8];
  for (int lane = 0; lane < 8; ++lane) lanes[lane] = blocks[lane];
  const uint32_t* sine = SineTable();
  for (size_t offset = 0, end = count * 64; offset < end; offset += 64) {
    __m256i w[16];
    LoadWords(w, lanes, offset);
    const __m256i aa = a, bb = b, cc = c, dd = d;
    MORVALIN_MD5_STEPS(MORVALIN_STEP_ONE_GROUP, MORVALIN_STEP_ONE_GROUP)
    a = Add(a, aa);
    b = Add(b, bb);
    c = Add(c, cc);
    d = Add(d, dd);
  }
  _mm256_store_si256(rowA, a);
  _mm256_store_si256(rowB, b);
  _mm256_store_si256(rowC, c);
  _mm256_store_si256(rowD, d);
}

MORVALIN_AVX2 __attribute__((noinline)) void Md5LanesAvx2x16(Md5LaneState& state,
                                                             const uint8_t* const* blocks,
                                                             size_t count) {
  auto* rowA = reinterpret_cast<__m256i*>(state.a);
  auto* rowB = reinterpret_cast<__m256i*>(state.b);
  auto* rowC = reinterpret_cast<__m256i*>(state.c);
  auto* rowD = reinterpret_cast<__m256i*>(state.d);
  __m256i a0 = _mm256_load_si256(rowA), a1 = _mm256_load_si256(rowA + 1);
  __m256i b0 = _mm256_load_si256(rowB), b1 = _mm256_load_si256(rowB + 1);
  __m256i c0 = _mm256_load_si256(rowC), c1 = _mm256_load_si256(rowC + 1);
  __m256i d0 = _mm256_load_si256(rowD), d1 = _mm256_load_si256(rowD + 1);
  const uint8_t* lanes[16];
  for (int lane = 0; lane < 16; ++lane) lanes[lane] = blocks[lane];
  const uint32_t* sine = SineTable();
  for (size_t offset = 0, end = count * 64; offset < end; offset += 64) {
    __m256i w0[16];
    __m256i w1[16];
    LoadWords(w0, lanes, offset);
    LoadWords(w1, lanes + 8, offset);
    const __m256i aa0 = a0, bb0 = b0, cc0 = c0, dd0 = d0;
    const __m256i aa1 = a1, bb1 = b1, cc1 = c1, dd1 = d1;
    MORVALIN_MD5_STEPS(MORVALIN_STEP_TWO_GROUPS, MORVALIN_STEP_TWO_GROUPS)
    a0 = Add(a0, aa0);
    b0 = Add(b0, bb0);
    c0 = Add(c0, cc0);
    d0 = Add(d0, dd0);
    a1 = Add(a1, aa1);
    b1 = Add(b1, bb1);
    c1 = Add(c1, cc1);
    d1 = Add(d1, dd1);
  }
  _mm256_store_si256(rowA, a0);
  _mm256_store_si256(rowA + 1, a1);
  _mm256_store_si256(rowB, b0);
  _mm256_store_si256(rowB + 1, b1);
  _mm256_store_si256(rowC, c0);
  _mm256_store_si256(rowC + 1, c1);
  _mm256_store_si256(rowD, d0);
  _mm256_store_si256(rowD + 1, d1);
}

#undef MORVALIN_STEP256
#undef MORVALIN_STEP_ONE_GROUP
#undef MORVALIN_STEP_TWO_GROUPS

}  // namespace morvalin

#pragma GCC diagnostic pop

#endif
