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
#include "platform/file_stream.h"

namespace morvalin {

class FileDigests {
 public:
  // Whether stat values on the file system holding the open file say
  // reliably whether a file changed; by default the file is asked
  // (ReadableFile::StatValuesTellContent).
  using TrustOf = std::function<bool(const ReadableFile& file)>;

  // `cache` must outlive this object.
  explicit FileDigests(CacheDatabase& cache, TrustOf trustOf = {});

  // The digest recorded for the open `file`, when its identity (taken from
  // the open file) equals what was recorded in all five values and its file
  // system can be trusted; nothing otherwise.
  std::optional<std::string> Find(const ReadableFile& file);

  // A full read of `file` (its identity as opened) that found it unchanged
  // from opening to end gave `digest`, and `prefix` as the value of its
  // first bytes, when known. The digest is kept by identity only on a file
  // system Find has found trustworthy.
  void Record(const FileIdentity& file, std::string_view digest, std::optional<uint64_t> prefix);

 private:
  // Asked once per device: one device is one file system.
  bool Trusted(const ReadableFile& file);
  bool KnownTrusted(uint64_t device);

  CacheDatabase& cache_;
  TrustOf trustOf_;
  std::mutex mutex_;
  std::map<uint64_t, bool> trustByDevice_;
};

}  // namespace morvalin
