// How a connection of the cache waits for another instance's lock and how
// a stop reaches a statement at work: SQLite's busy and progress handlers,
// bound to the settings' timeout, stopWaiting and stopRequested.
#pragma once

#include <sqlite3.h>

#include <chrono>

#include "cache/cache_settings.h"

namespace morvalin {

class BusyWait {
 public:
  // `settings` must outlive the connection it is attached to.
  explicit BusyWait(const CacheSettings& settings) : settings_(settings) {}
  BusyWait(const BusyWait&) = delete;
  BusyWait& operator=(const BusyWait&) = delete;

  // `interruptible`: a stop also ends the statement at work (reads; a
  // write of what was learnt is let finish, it takes moments).
  void AttachTo(sqlite3* db, bool interruptible) {
    sqlite3_busy_handler(db, &BusyWait::OnBusy, this);
    if (interruptible && settings_.stopRequested) {
      sqlite3_progress_handler(db, kProgressSteps, &OnProgress, this);
    }
  }
  // Whether a wait would be given up now.
  bool StopWaiting() const { return settings_.stopWaiting && settings_.stopWaiting(); }

 private:
  // Virtual-machine steps between looks at stopRequested: a few
  // microseconds of work.
  static constexpr int kProgressSteps = 4096;
  // Looks at stopWaiting this often while another instance holds the file.
  static constexpr std::chrono::milliseconds kPoll{2};

  static int OnBusy(void* self, int count) {
    auto& wait = *static_cast<BusyWait*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) wait.until_ = now + wait.settings_.busyTimeout;
    if (now >= wait.until_ || wait.StopWaiting()) return 0;
    sqlite3_sleep(static_cast<int>(kPoll.count()));
    return 1;
  }
  static int OnProgress(void* self) {
    return static_cast<BusyWait*>(self)->settings_.stopRequested() ? 1 : 0;
  }

  const CacheSettings& settings_;
  std::chrono::steady_clock::time_point until_;
};

}  // namespace morvalin
