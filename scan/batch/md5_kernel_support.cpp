// Which lane kernels this processor and system can run.
#include <algorithm>

#include "scan/batch/md5_lanes.h"
#include "scan/batch/multi_md5.h"

#if MORVALIN_MD5_SIMD_LANES
#include <cpuid.h>
#endif

namespace morvalin {

namespace {

#if MORVALIN_MD5_SIMD_LANES

// Register state the system saves on a context switch (XCR0 bits): the
// instructions are usable only if it saves every register they touch.
constexpr uint64_t kXmmYmmState = 0x6;
constexpr uint64_t kAvx512State = 0xE6;  // also the mask and upper ZMM registers

bool SystemSavesState(uint64_t wanted) {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
  uint32_t low = 0, high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  const uint64_t saved = (static_cast<uint64_t>(high) << 32) | low;
  return (saved & wanted) == wanted;
}

bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && SystemSavesState(kXmmYmmState);
}

bool HasAvx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && SystemSavesState(kAvx512State);
}

#endif

}  // namespace

bool Md5KernelSupported(Md5Kernel kernel) {
  switch (kernel) {
    case Md5Kernel::OneStream:
      return true;
#if MORVALIN_MD5_SIMD_LANES
    case Md5Kernel::Avx2x8:
    case Md5Kernel::Avx2x16: {
      static const bool has = HasAvx2();
      return has;
    }
    case Md5Kernel::Avx512x16:
    case Md5Kernel::Avx512x32: {
      static const bool has = HasAvx512();
      return has;
    }
#endif
    default:
      return false;
  }
}

Md5Kernel FastestMd5Kernel() {
  // Measured: two interleaved groups beat one, and AVX-512 beats AVX2.
  for (Md5Kernel kernel :
       {Md5Kernel::Avx512x32, Md5Kernel::Avx512x16, Md5Kernel::Avx2x16, Md5Kernel::Avx2x8}) {
    if (Md5KernelSupported(kernel)) return kernel;
  }
  return Md5Kernel::OneStream;
}

const char* Md5KernelName(Md5Kernel kernel) {
  switch (kernel) {
    case Md5Kernel::OneStream:
      return "one stream";
    case Md5Kernel::Avx2x8:
      return "AVX2 8 lanes";
    case Md5Kernel::Avx2x16:
      return "AVX2 2x8 lanes";
    case Md5Kernel::Avx512x16:
      return "AVX-512 16 lanes";
    case Md5Kernel::Avx512x32:
      return "AVX-512 2x16 lanes";
  }
  return "unknown";
}

size_t Md5KernelLanes(Md5Kernel kernel) {
  switch (kernel) {
    case Md5Kernel::OneStream:
      return 1;
    case Md5Kernel::Avx2x8:
      return 8;
    case Md5Kernel::Avx2x16:
    case Md5Kernel::Avx512x16:
      return 16;
    case Md5Kernel::Avx512x32:
      return 32;
  }
  return 1;
}

size_t Md5LaneReadSize(Md5Kernel kernel) {
  constexpr size_t kAllLanes = 2 << 20;  // the copies from the page cache stay in cache
  constexpr size_t kSmallest = 64 << 10;
  const size_t share = kAllLanes / Md5KernelLanes(kernel);
  return std::max(kSmallest, std::min(kLongestLaneRead, share)) / 64 * 64;
}

}  // namespace morvalin
