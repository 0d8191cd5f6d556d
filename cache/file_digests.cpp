#include "cache/file_digests.h"

#include "platform/cache_folder.h"

namespace morvalin {

FileDigests::FileDigests(CacheDatabase& cache, TrustOf trustOf)
    : cache_(cache), trustOf_(trustOf ? std::move(trustOf) : TrustOf(StatValuesTellContent)) {}

bool FileDigests::Trusted(const std::string& path, uint64_t device) {
  std::lock_guard lock(mutex_);
  const auto known = trustByDevice_.find(device);
  if (known != trustByDevice_.end()) return known->second;
  const bool trusted = trustOf_(path);
  trustByDevice_.emplace(device, trusted);
  return trusted;
}

std::optional<std::string> FileDigests::Find(const std::string& path, const FileIdentity& file) {
  if (!cache_.Usable() || !Trusted(path, file.device)) return std::nullopt;
  return cache_.FindDigest(file);
}

void FileDigests::Record(const std::string& path, const FileIdentity& file, std::string_view digest,
                         uint64_t prefix) {
  if (!cache_.Usable()) return;
  // What a content is stays true wherever it was read.
  cache_.RecordContent(digest, {file.size, prefix});
  if (Trusted(path, file.device)) cache_.RecordDigest(file, digest);
}

}  // namespace morvalin
