// Digests of files unchanged since they were last read in full, and what a
// full read teaches the cache.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cache/cache_database.h"
#include "platform/file_identity.h"

namespace morvalin {

class FileDigests {
 public:
  // Whether stat values on the file system holding `path` say reliably
  // whether a file changed.
  using TrustOf = std::function<bool(const std::string& path)>;

  // `cache` must outlive this object.
  explicit FileDigests(CacheDatabase& cache, TrustOf trustOf = {});

  // The digest recorded for the file at `path`, when `file` (taken from the
  // open file) equals what was recorded in all five values and its file
  // system can be trusted; nothing otherwise.
  std::optional<std::string> Find(const std::string& path, const FileIdentity& file);

  // A full read of the file at `path` that found it unchanged from opening
  // to end gave `digest`, and `prefix` as the value of its first bytes.
  void Record(const std::string& path, const FileIdentity& file, std::string_view digest,
              uint64_t prefix);

 private:
  // Asked once per device: one device is one file system.
  bool Trusted(const std::string& path, uint64_t device);

  CacheDatabase& cache_;
  TrustOf trustOf_;
  std::mutex mutex_;
  std::map<uint64_t, bool> trustByDevice_;
};

}  // namespace morvalin
