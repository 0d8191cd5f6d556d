// Many files at once: MD5 of independent messages, one per SIMD lane. One
// MD5 stream cannot go faster than its chain of dependent steps allows;
// lanes of independent messages can.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "scan/batch/digest_jobs.h"

namespace morvalin {

enum class Md5Kernel {
  OneStream,  // the one-stream engine, on every processor
  Avx2x8,     // 8 lanes of AVX2
  Avx2x16,    // two interleaved groups of 8 AVX2 lanes
  Avx512x16,  // 16 lanes of AVX-512
  Avx512x32,  // two interleaved groups of 16 AVX-512 lanes
};

inline constexpr Md5Kernel kAllMd5Kernels[] = {Md5Kernel::OneStream, Md5Kernel::Avx2x8,
                                               Md5Kernel::Avx2x16, Md5Kernel::Avx512x16,
                                               Md5Kernel::Avx512x32};

// Whether this processor has the kernel's instructions and the system saves
// its registers.
bool Md5KernelSupported(Md5Kernel kernel);
// The fastest supported kernel.
Md5Kernel FastestMd5Kernel();
const char* Md5KernelName(Md5Kernel kernel);
// How many messages the kernel digests at once.
size_t Md5KernelLanes(Md5Kernel kernel);

// Whether files are digested one at a time through the engine instead of in
// lanes: for the one-stream kernel and for a kernel this processor lacks.
// Every reading order falls back to that alike.
bool DigestsOneAtATime(Md5Kernel kernel);

// The longest read request of a lane; a kernel of few lanes reads this much.
inline constexpr size_t kLongestLaneRead = 1 << 20;
// Size of each lane's read requests: the lanes' buffers together fit in a
// core's cache (2 MiB), whatever the files' sizes.
size_t Md5LaneReadSize(Md5Kernel kernel);

// Digests the files of `jobs` until Take returns false, in the kernel's
// lanes, each lane reading its file in requests of `laneReadSize` bytes (a
// multiple of 64). Files are taken one at a time as lanes free up; they may
// finish in another order. A file that cannot be opened or read is failed
// alone; when MayRead answers false, every file in hand is failed with
// ECancelled and no further file is taken. Never throws. Files are opened
// through `env`. Where DigestsOneAtATime, one file at a time.
void DigestJobsMultiBuffer(DigestJobs& jobs, Md5Kernel kernel, size_t laneReadSize,
                           Env& env = Env::Default());
inline void DigestJobsMultiBuffer(DigestJobs& jobs, Md5Kernel kernel, Env& env = Env::Default()) {
  DigestJobsMultiBuffer(jobs, kernel, Md5LaneReadSize(kernel), env);
}

}  // namespace morvalin
