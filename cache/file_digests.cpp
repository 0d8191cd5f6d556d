#include "cache/file_digests.h"

namespace morvalin {

FileDigests::FileDigests(CacheDatabase& cache, TrustOf trustOf)
    : cache_(cache), trustOf_(trustOf ? std::move(trustOf) : TrustOf([](const ReadableFile& file) {
        return file.StatValuesTellContent();
      })) {}

const FileDigests::DeviceTrust* FileDigests::Known(uint64_t device) const {
  const size_t count = knownCount_.load(std::memory_order_acquire);
  for (size_t i = 0; i < count; ++i) {
    if (known_[i].device == device) return &known_[i];
  }
  return nullptr;
}

bool FileDigests::Trusted(const ReadableFile& file) {
  const uint64_t device = file.Identity().device;
  if (const DeviceTrust* known = Known(device)) return known->trusted;
  std::lock_guard lock(mutex_);
  if (const DeviceTrust* known = Known(device)) return known->trusted;
  // Past as many devices as are kept, each file is asked: still right.
  const bool trusted = trustOf_(file);
  const size_t count = knownCount_.load(std::memory_order_relaxed);
  if (count < known_.size()) {
    known_[count] = {device, trusted};
    knownCount_.store(count + 1, std::memory_order_release);
  }
  return trusted;
}

std::optional<std::string> FileDigests::Find(const ReadableFile& file) {
  // The file system's trust is asked as part of the lookup.
  const CacheDatabase::Lookup lookup(cache_);
  if (!cache_.Usable() || !Trusted(file)) return std::nullopt;
  return cache_.FindDigest(file.Identity());
}

void FileDigests::Record(const FileIdentity& file, std::string_view digest,
                         std::optional<uint64_t> prefix) {
  if (!cache_.Usable()) return;
  // What a content is stays true wherever it was read.
  if (prefix) cache_.RecordContent(digest, {file.size, *prefix});
  if (const DeviceTrust* known = Known(file.device); known != nullptr && known->trusted) {
    cache_.RecordDigest(file, digest);
  }
}

}  // namespace morvalin
