/*
 * Sizes the next read request by the speed the last one showed.
 */
#include "scan/batch/read_pace.h"

#include <algorithm>

namespace morvalin {

ReadPace::ReadPace(size_t longest)
    : longest_(std::max<size_t>(64, longest / 64 * 64)),
      shortest_(std::min(longest_, kShortestReadRequest)),
      next_(shortest_) {}

void ReadPace::Took(size_t asked, size_t got, std::chrono::steady_clock::duration time) {
  using Seconds = std::chrono::duration<double>;
  const double seconds = std::max(1e-9, std::chrono::duration_cast<Seconds>(time).count());
  const double target = std::chrono::duration_cast<Seconds>(kReadRequestTime).count();
  // An early, quick end of file tells nothing of speed.
  if (got < asked && seconds < target) return;
  const double bySpeed = static_cast<double>(got) * (target / seconds);
  const double wanted = std::min(bySpeed, 2.0 * static_cast<double>(next_));
  const double bounded =
      std::clamp(wanted, static_cast<double>(shortest_), static_cast<double>(longest_));
  // Example: next 64 KiB and 64 KiB got in 50 ms gives 256 KiB by speed, capped at 128 KiB by
  // doubling, clamped, then rounded down to 64.
  next_ = static_cast<size_t>(bounded) / 64 * 64;
}

}  // namespace morvalin
