#include "cache/file_digests.h"

namespace morvalin {

FileDigests::FileDigests(CacheDatabase& cache, TrustOf trustOf)
    : cache_(cache), trustOf_(trustOf ? std::move(trustOf) : TrustOf([](const ReadableFile& file) {
        return file.StatValuesTellContent();
      })) {}

bool FileDigests::Trusted(const ReadableFile& file) {
  const uint64_t device = file.Identity().device;
  std::lock_guard lock(mutex_);
  const auto known = trustByDevice_.find(device);
  if (known != trustByDevice_.end()) return known->second;
  const bool trusted = trustOf_(file);
  trustByDevice_.emplace(device, trusted);
  return trusted;
}

bool FileDigests::KnownTrusted(uint64_t device) {
  std::lock_guard lock(mutex_);
  const auto known = trustByDevice_.find(device);
  return known != trustByDevice_.end() && known->second;
}

std::optional<std::string> FileDigests::Find(const ReadableFile& file) {
  if (!cache_.Usable() || !Trusted(file)) return std::nullopt;
  return cache_.FindDigest(file.Identity());
}

void FileDigests::Record(const FileIdentity& file, std::string_view digest,
                         std::optional<uint64_t> prefix) {
  if (!cache_.Usable()) return;
  // What a content is stays true wherever it was read.
  if (prefix) cache_.RecordContent(digest, {file.size, *prefix});
  if (KnownTrusted(file.device)) cache_.RecordDigest(file, digest);
}

}  // namespace morvalin
