// How long a reader's next request is. A request is the longest stretch
// in which a stop goes unseen: on a slow share (a few hundred KiB a second)
// one of several MiB would keep a cancelled command reading for many
// seconds. So requests are sized by the speed the reader has seen, to take
// about kReadRequestTime each, and never longer than the reading path's
// longest; on a fast disk or from the page cache they reach that longest
// within the first few requests of a run and stay there.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace morvalin {

inline constexpr std::chrono::milliseconds kReadRequestTime{200};
// No shorter request: a system reads ahead at least this much anyway.
inline constexpr size_t kShortestReadRequest = size_t{64} << 10;

class ReadPace {
 public:
  // `longest`: the reading path's longest request, a multiple of 64.
  explicit ReadPace(size_t longest);

  // Bytes for the next request: a multiple of 64, at most `longest`.
  size_t Next() const { return next_; }
  // A request for `asked` bytes gave `got` in `time`: the next is sized by
  // that speed, but at most twice as long as now, as one fast request may
  // have been served from what the system had read ahead. A quick short
  // request (the end of a file) says nothing of the speed.
  void Took(size_t asked, size_t got, std::chrono::steady_clock::duration time);

 private:
  const size_t longest_;
  const size_t shortest_;
  size_t next_;
};

// What requests are timed by: the steady clock, unless a test gives its
// own, so that what it sees does not hang on the machine's speed.
using ReadClock = std::function<std::chrono::steady_clock::time_point()>;

// Times one request for a ReadPace.
class ReadTimer {
 public:
  // `clock`: null or empty for the steady clock.
  explicit ReadTimer(const ReadClock* clock = nullptr) : clock_(clock), start_(Now()) {}
  void Done(ReadPace& pace, size_t asked, size_t got) const {
    pace.Took(asked, got, Now() - start_);
  }

 private:
  std::chrono::steady_clock::time_point Now() const {
    return clock_ != nullptr && *clock_ ? (*clock_)() : std::chrono::steady_clock::now();
  }

  const ReadClock* const clock_;
  const std::chrono::steady_clock::time_point start_;
};

}  // namespace morvalin
