// Small pieces the cache tests share.
#pragma once

#include <sqlite3.h>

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

// What `sql` returns on the cache file at `path`, a line per row, its
// columns joined by "|"; empty when the file cannot be opened with `flags`.
// Read-only, the file's log is left as it is when the connection closes.
inline std::string RunSql(const std::string& path, const std::string& sql,
                          int flags = SQLITE_OPEN_READWRITE) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int columns, char** values, char**) {
          for (int i = 0; i < columns; ++i) {
            *static_cast<std::string*>(out) += values[i] != nullptr ? values[i] : "NULL";
            *static_cast<std::string*>(out) += i + 1 < columns ? "|" : "\n";
          }
          return 0;
        },
        &result, nullptr);
  }
  sqlite3_close(db);
  return result;
}

}  // namespace morvalin::testing
