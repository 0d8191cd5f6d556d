// How the cache is used: how long to wait for another instance, how long
// entries are kept, how large the file may grow, and the clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace morvalin {

struct CacheSettings {
  // How long the cache waits for another instance that holds its file: at
  // opening (also while that instance closes it), at each read of the
  // lookups and of the stamp readers, and at the writer's commit; never
  // past the moment stopWaiting says so. Past it the run goes on without
  // the cache, taking nothing more from it and writing nothing, and says
  // so once.
  std::chrono::milliseconds busyTimeout{3000};
  // Entries not met for this many days are dropped.
  int keepDays = 60;
  // SQLite's page limit (0: none but the disk's), 256 MiB of 4 KiB pages
  // by default, so the file stays bounded whatever the days of use; a full
  // cache then meets the same error as on a full disk.
  int64_t maxPages = 65536;
  // The SQLite VFS the cache's files are reached through: the cache's own
  // (CacheVfsName) unless a test names one that fails on purpose.
  const char* vfs = nullptr;
  // Asked while another instance holds the file: true gives up the wait
  // at once (a stop was asked for, or the command goes on without the
  // cache rather than wait for it). Asked from the cache's threads.
  std::function<bool()> stopWaiting;
  // Asked while SQLite works: true interrupts the statement (a stop).
  std::function<bool()> stopRequested;
  // The wall clock in nanoseconds since 1970, for the racy-file rule and
  // the days of last use.
  std::function<int64_t()> now;
};

}  // namespace morvalin
