// What the reads of files' first bytes before the reading showed of the
// device. A disk that says it rotates is not always one: virtual machines'
// disks and some controllers say so of solid-state storage. Such a device
// answers many small reads of files far apart, all asked at once, each in
// well under a seek's time, which a rotating disk cannot.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/env.h"
#include "store/string_list.h"

namespace morvalin {

// A read that took this long waited for the device; a shorter one came
// from memory and says nothing of it.
inline constexpr std::chrono::microseconds kDeviceWait{20};
// A read that took this long may have waited for a seek.
inline constexpr std::chrono::milliseconds kSeekTime{4};
// Reads that waited for the device before any judgement is made.
inline constexpr size_t kProbesToJudgeBy = 32;
// Files whose first bytes ProbeFirstReads reads at most, and how many at once.
inline constexpr size_t kMostFirstReads = 64;
inline constexpr unsigned kFirstReadsAtOnce = 8;

class DeviceProbes {
 public:
  // One read of a file's first bytes took `time`. From any thread.
  void Took(std::chrono::steady_clock::duration time);
  // Enough reads waited for the device, and at most one in eight as long
  // as a seek.
  bool ShowNoSeekPenalty() const;
  // More than one in eight of at least kProbesToJudgeBy reads (or of those
  // made so far) took a seek's time: no later reads can show the opposite.
  bool ShowSeekPenalty() const;

 private:
  std::atomic<size_t> waited_{0};
  std::atomic<size_t> slow_{0};
};

// When nothing else has judged the device: reads the first bytes of the
// files from `first` on that `skip` does not mark (a vector shorter than the
// list marks none), several at once as the reading of many files at once
// asks, timing each into `probes`, until the reads judge the device either
// way or kMostFirstReads were made. These are the first files to be read
// anyway, and what was read stays in the system's memory for that. A file
// that cannot be read is passed over here: its reading reports it.
void ProbeFirstReads(const TStringList& files, size_t first, const std::vector<uint8_t>& skip,
                     Env& env, DeviceProbes& probes);

}  // namespace morvalin
