// How a command digests its files: given by whoever starts the command (the
// command line's options, a test's setting), the defaults for the window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/disk_kind.h"
#include "scan/batch/multi_md5.h"

namespace morvalin {

struct DigestSettings {
  // Digest workers; 0 lets the command choose.
  unsigned workers = 0;
  // The MD5 kernel; nothing: the fastest this processor has.
  std::optional<Md5Kernel> kernel;
  // The kind of disk the chosen folder lies on; nothing: ask the system.
  std::optional<DiskKind> disk;
  // The folder of the cache kept between runs (LocateCacheFolder; empty
  // when there is none, which the command then says). Nothing: every file
  // is read in full and nothing is kept.
  std::optional<std::string> cacheFolder;
  // The cache's wall clock in nanoseconds since 1970; nothing: the system's.
  std::function<int64_t()> cacheClock;
  // For tests: the SQLite VFS of the cache's files (nullptr: the cache's
  // own) and how long it waits for another instance (nothing: its default).
  const char* cacheVfs = nullptr;
  std::optional<std::chrono::milliseconds> cacheBusyTimeout;
  // The longest the system holds a dirty page, in nanoseconds, as
  // LongestDirtyPageHoldNs answers; nothing: the system is asked.
  std::function<std::optional<int64_t>()> dirtyPageHold;
};

// The settings of a user's run: the user's cache folder on, the rest chosen
// by the command.
DigestSettings UserDigestSettings();

}  // namespace morvalin
