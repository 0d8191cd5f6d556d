// The 64 steps of the MD5 compression (RFC 1321, section 3.4), one line per
// step: its number i (the constant is kMd5Sine[i]), the auxiliary function,
// the four working words in the step's order, the message word, the
// rotation and the next step's message word. The lane kernels expand the
// list with their own STEP for steps 0 to 62 and LAST for step 63.
#pragma once

#include <cstdint>

namespace morvalin {

// T[i] = floor(2^32 * abs(sin(i + 1))).
alignas(64) inline constexpr uint32_t kMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

}  // namespace morvalin

// clang-format off
#define MORVALIN_MD5_STEPS(STEP, LAST) \
  STEP( 0, F, a, b, c, d,  0,  7,  1) \
  STEP( 1, F, d, a, b, c,  1, 12,  2) \
  STEP( 2, F, c, d, a, b,  2, 17,  3) \
  STEP( 3, F, b, c, d, a,  3, 22,  4) \
  STEP( 4, F, a, b, c, d,  4,  7,  5) \
  STEP( 5, F, d, a, b, c,  5, 12,  6) \
  STEP( 6, F, c, d, a, b,  6, 17,  7) \
  STEP( 7, F, b, c, d, a,  7, 22,  8) \
  STEP( 8, F, a, b, c, d,  8,  7,  9) \
  STEP( 9, F, d, a, b, c,  9, 12, 10) \
  STEP(10, F, c, d, a, b, 10, 17, 11) \
  STEP(11, F, b, c, d, a, 11, 22, 12) \
  STEP(12, F, a, b, c, d, 12,  7, 13) \
  STEP(13, F, d, a, b, c, 13, 12, 14) \
  STEP(14, F, c, d, a, b, 14, 17, 15) \
  STEP(15, F, b, c, d, a, 15, 22,  1) \
  STEP(16, G, a, b, c, d,  1,  5,  6) \
  STEP(17, G, d, a, b, c,  6,  9, 11) \
  STEP(18, G, c, d, a, b, 11, 14,  0) \
  STEP(19, G, b, c, d, a,  0, 20,  5) \
  STEP(20, G, a, b, c, d,  5,  5, 10) \
  STEP(21, G, d, a, b, c, 10,  9, 15) \
  STEP(22, G, c, d, a, b, 15, 14,  4) \
  STEP(23, G, b, c, d, a,  4, 20,  9) \
  STEP(24, G, a, b, c, d,  9,  5, 14) \
  STEP(25, G, d, a, b, c, 14,  9,  3) \
  STEP(26, G, c, d, a, b,  3, 14,  8) \
  STEP(27, G, b, c, d, a,  8, 20, 13) \
  STEP(28, G, a, b, c, d, 13,  5,  2) \
  STEP(29, G, d, a, b, c,  2,  9,  7) \
  STEP(30, G, c, d, a, b,  7, 14, 12) \
  STEP(31, G, b, c, d, a, 12, 20,  5) \
  STEP(32, H, a, b, c, d,  5,  4,  8) \
  STEP(33, H, d, a, b, c,  8, 11, 11) \
  STEP(34, H, c, d, a, b, 11, 16, 14) \
  STEP(35, H, b, c, d, a, 14, 23,  1) \
  STEP(36, H, a, b, c, d,  1,  4,  4) \
  STEP(37, H, d, a, b, c,  4, 11,  7) \
  STEP(38, H, c, d, a, b,  7, 16, 10) \
  STEP(39, H, b, c, d, a, 10, 23, 13) \
  STEP(40, H, a, b, c, d, 13,  4,  0) \
  STEP(41, H, d, a, b, c,  0, 11,  3) \
  STEP(42, H, c, d, a, b,  3, 16,  6) \
  STEP(43, H, b, c, d, a,  6, 23,  9) \
  STEP(44, H, a, b, c, d,  9,  4, 12) \
  STEP(45, H, d, a, b, c, 12, 11, 15) \
  STEP(46, H, c, d, a, b, 15, 16,  2) \
  STEP(47, H, b, c, d, a,  2, 23,  0) \
  STEP(48, I, a, b, c, d,  0,  6,  7) \
  STEP(49, I, d, a, b, c,  7, 10, 14) \
  STEP(50, I, c, d, a, b, 14, 15,  5) \
  STEP(51, I, b, c, d, a,  5, 21, 12) \
  STEP(52, I, a, b, c, d, 12,  6,  3) \
  STEP(53, I, d, a, b, c,  3, 10, 10) \
  STEP(54, I, c, d, a, b, 10, 15,  1) \
  STEP(55, I, b, c, d, a,  1, 21,  8) \
  STEP(56, I, a, b, c, d,  8,  6, 15) \
  STEP(57, I, d, a, b, c, 15, 10,  6) \
  STEP(58, I, c, d, a, b,  6, 15, 13) \
  STEP(59, I, b, c, d, a, 13, 21,  4) \
  STEP(60, I, a, b, c, d,  4,  6, 11) \
  STEP(61, I, d, a, b, c, 11, 10,  2) \
  STEP(62, I, c, d, a, b,  2, 15,  9) \
  LAST(63, I, b, c, d, a,  9, 21,  0)
// clang-format on
