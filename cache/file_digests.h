// Digests of files unchanged since they were last read in full, and what a
// full read teaches the cache.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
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
  // The longest the system holds a written page before writing it back, in
  // nanoseconds (LongestDirtyPageHoldNs); nothing: no bound.
  using DirtyPageHold = std::function<std::optional<int64_t>()>;

  // `cache` must outlive this object. Made before the command opens its
  // first file: the time of that is when each file is taken to be read.
  // By default the system is asked for the hold.
  explicit FileDigests(CacheDatabase& cache, TrustOf trustOf = {}, const DirtyPageHold& hold = {});

  // The digest recorded for the open `file`, when its identity (taken from
  // the open file) equals what was recorded in all five values and its file
  // system can be trusted; nothing otherwise.
  std::optional<std::string> Find(const ReadableFile& file);

  // Whether the size the open `file` reports is the length of its content
  // (ReadableFile::SizeIsLength), so that a size may tell it from another.
  bool SizeIsLength(const ReadableFile& file);

  // A full read of `file` (its identity as opened) that found it unchanged
  // from opening to end gave `digest` over `length` bytes, and `prefix` as
  // the value of its first bytes, when known. The digest is kept by
  // identity only on a file system Find has found trustworthy, and only for
  // a file left alone longer than the system holds a dirty page before the
  // command began: a write through a shared mapping into a page still
  // dirty moves no time, so only then does every later write show.
  void Record(const FileIdentity& file, std::string_view digest, uint64_t length,
              std::optional<uint64_t> prefix);

 private:
  // Asked once per device: one device is one file system. The answers
  // are kept where the reading threads look without a lock.
  struct DeviceTrust {
    uint64_t device = 0;
    bool trusted = false;
    bool sizeIsLength = false;
  };
  static constexpr size_t kDevicesKept = 16;

  // What is known of the file system holding `file`, asked when not yet.
  DeviceTrust TrustOfDevice(const ReadableFile& file);
  // What was found for `device`; nothing when it was not asked yet.
  const DeviceTrust* Known(uint64_t device) const;

  CacheDatabase& cache_;
  TrustOf trustOf_;
  // The command's start, and the last change a file may have had then for
  // its digest to be kept by identity; nothing: none is kept.
  std::optional<int64_t> keptIfChangedBy_;
  std::mutex mutex_;
  std::array<DeviceTrust, kDevicesKept> known_{};
  std::atomic<size_t> knownCount_{0};
};

}  // namespace morvalin
