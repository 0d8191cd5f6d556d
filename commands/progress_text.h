// Turns the progress of a command into the lines the front ends show, with a
// time-remaining estimate that waits until the rate is steady and is then
// smoothed so that it does not jump.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/command_monitor.h"

namespace morvalin {

struct ProgressText {
  std::string phase;      // "Searching", "Digesting", "Writing"
  std::string detail;     // counts, bytes and rate
  std::string remaining;  // "about 1:23 left", empty while unknown
  int percent = -1;       // 0..100 while digesting, else -1
  // The same progress in ever shorter lines, for a place too narrow for
  // Line(): each leaves out or abbreviates the least useful part left.
  std::vector<std::string> shorterLines;

  // "Phase: detail, remaining".
  std::string Line() const;
};

class ProgressDescriber {
 public:
  using Clock = std::chrono::steady_clock;

  // Describes `snapshot` as seen at `now`; call a few times a second.
  ProgressText Describe(const ProgressSnapshot& snapshot, Clock::time_point now);

 private:
  void Estimate(const ProgressSnapshot& snapshot, Clock::time_point now);

  std::optional<Clock::time_point> digestStart_;
  uint64_t startBytes_ = 0;
  std::optional<Clock::time_point> lastTime_;
  uint64_t lastBytes_ = 0;
  double smoothedRate_ = 0;  // bytes per second
  double smoothedSecondsLeft_ = -1;
};

// "1.5 GB", "980 MB", "12 kB", "17 B" (decimal units).
std::string FormatBytes(uint64_t bytes);
// "0:07", "12:34", "1:02:03".
std::string FormatDuration(double seconds);

}  // namespace morvalin
