#include "cache/file_digests.h"

#include <algorithm>

#include "platform/dirty_pages.h"

namespace morvalin {

FileDigests::FileDigests(CacheDatabase& cache, TrustOf trustOf, const DirtyPageHold& hold)
    : cache_(cache), trustOf_(trustOf ? std::move(trustOf) : TrustOf([](const ReadableFile& file) {
        return file.StatValuesTellContent();
      })) {
  const std::optional<int64_t> holdNs = hold ? hold() : LongestDirtyPageHoldNs();
  // The timestamps' own resolution asks for seconds in any case.
  if (holdNs) keptIfChangedBy_ = cache_.Now() - std::max(*holdNs, CacheDatabase::kRacyNs);
}

const FileDigests::DeviceTrust* FileDigests::Known(uint64_t device) const {
  const size_t count = knownCount_.load(std::memory_order_acquire);
  for (size_t i = 0; i < count; ++i) {
    if (known_[i].device == device) return &known_[i];
  }
  return nullptr;
}

FileDigests::DeviceTrust FileDigests::TrustOfDevice(const ReadableFile& file) {
  const uint64_t device = file.Identity().device;
  if (const DeviceTrust* known = Known(device)) return *known;
  std::lock_guard lock(mutex_);
  if (const DeviceTrust* known = Known(device)) return *known;
  // Past as many devices as are kept, each file is asked: still right.
  const DeviceTrust trust{device, trustOf_(file), file.SizeIsLength()};
  const size_t count = knownCount_.load(std::memory_order_relaxed);
  if (count < known_.size()) {
    known_[count] = trust;
    knownCount_.store(count + 1, std::memory_order_release);
  }
  return trust;
}

bool FileDigests::SizeIsLength(const ReadableFile& file) {
  return TrustOfDevice(file).sizeIsLength;
}

std::optional<std::string> FileDigests::Find(const ReadableFile& file) {
  // The file system's trust is asked as part of the lookup.
  const CacheDatabase::Lookup lookup(cache_);
  if (!cache_.Usable() || !TrustOfDevice(file).trusted) return std::nullopt;
  return cache_.FindDigest(file.Identity());
}

void FileDigests::Record(const FileIdentity& file, std::string_view digest, uint64_t length,
                         std::optional<uint64_t> prefix) {
  if (!cache_.Usable()) return;
  // What a content is stays true wherever it was read: its length is what
  // was read, whatever size the file reported.
  if (prefix) cache_.RecordContent(digest, {length, *prefix});
  const DeviceTrust* known = Known(file.device);
  if (known == nullptr || !known->trusted || !keptIfChangedBy_) return;
  // The status-change time moves with every change of content, and no
  // program sets it back; the modification time may stand in the future.
  if (std::max(file.modifiedNs, file.statusChangedNs) < *keptIfChangedBy_)
    cache_.RecordDigest(file, digest);
}

}  // namespace morvalin
