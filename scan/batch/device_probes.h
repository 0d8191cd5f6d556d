// What the reads of files' first bytes before the reading showed of the
// device. A disk that says it rotates is not always one: virtual machines'
// disks and some controllers say so of solid-state storage. Such a device
// answers many small reads of files far apart, all asked at once, each in
// well under a seek's time, which a rotating disk cannot.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>

namespace morvalin {

// A read that took this long waited for the device; a shorter one came
// from memory and says nothing of it.
inline constexpr std::chrono::microseconds kDeviceWait{20};
// A read that took this long may have waited for a seek.
inline constexpr std::chrono::milliseconds kSeekTime{4};
// Reads that waited for the device before any judgement is made.
inline constexpr size_t kProbesToJudgeBy = 32;

class DeviceProbes {
 public:
  // One read of a file's first bytes took `time`. From any thread.
  void Took(std::chrono::steady_clock::duration time);
  // Enough reads waited for the device, and at most one in eight as long
  // as a seek.
  bool ShowNoSeekPenalty() const;

 private:
  std::atomic<size_t> waited_{0};
  std::atomic<size_t> slow_{0};
};

}  // namespace morvalin
