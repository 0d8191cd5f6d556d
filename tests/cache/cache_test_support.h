// Small pieces the cache tests share.
#pragma once

#include <cstdint>
#include <string>

#include "cache/cache_database.h"
#include "platform/file_identity.h"

namespace morvalin::testing {

// A fixed wall clock: one day into 2026, far from any file's times.
inline constexpr int64_t kTestNow = 1'767'312'000'000'000'000;

inline CacheSettings FixedClock(int64_t now = kTestNow) {
  CacheSettings settings;
  settings.now = [now] { return now; };
  return settings;
}

// The identity of a file last changed a minute before kTestNow.
inline FileIdentity SomeFile(uint64_t inode, uint64_t size = 4096) {
  FileIdentity file;
  file.device = 2049;
  file.inode = inode;
  file.size = size;
  file.modifiedNs = kTestNow - 60'000'000'000;
  file.statusChangedNs = kTestNow - 60'000'000'000;
  return file;
}

// A digest text that differs for each `n`.
inline std::string SomeDigest(uint64_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(32, 'a');
  for (int i = 0; i < 16; ++i) text[static_cast<size_t>(31 - i)] = kDigits[(n >> (4 * i)) & 0xF];
  return text;
}

}  // namespace morvalin::testing
