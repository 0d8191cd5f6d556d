#include "cache/cached_reading.h"

#include <utility>

namespace morvalin {

CachedReading::CachedReading(CacheDatabase& cache, FileDigests::TrustOf trustOf,
                             const FileDigests::DirtyPageHold& hold)
    : cache_(cache), digests_(cache, std::move(trustOf), hold) {}

void CachedReading::UseList(const HashList& hashes) {
  prefilter_ = std::make_unique<ListPrefilter>(
      hashes, [this](std::string_view digest) { return cache_.FindContent(digest); });
}

void CachedReading::ReadInFullWhenListed(std::function<bool(std::string_view)> listed) {
  listed_ = std::move(listed);
}

bool CachedReading::MayDecideUnread() const {
  return (cache_.Usable() && cache_.HoldsFileDigests()) || (prefilter_ && prefilter_->Active());
}

ReadShortcuts::Plan CachedReading::BeforeReading(const ReadableFile& file, FileDigest& result) {
  if (std::optional<std::string> cached = digests_.Find(file)) {
    // A digest from the cache may keep a file, never send one to the trash.
    if (!listed_ || !listed_(*cached)) {
      result.digest = std::move(*cached);
      result.identity = file.Identity();
      result.source = DigestSource::FromCache;
      return Plan::Decided;
    }
    return Plan::ReadInFull;
  }
  // A size that need not be the length cannot tell a file from a content.
  if (!prefilter_ || !prefilter_->Active() || file.Size() < 0 || !digests_.SizeIsLength(file))
    return Plan::ReadInFull;
  if (!prefilter_->SizeMayMatch(static_cast<uint64_t>(file.Size()))) {
    result = PassedOverResult(file, DigestSource::PassedBySize);
    return Plan::Decided;
  }
  return Plan::ReadPrefixFirst;
}

bool CachedReading::PrefixMayMatch(uint64_t size, uint64_t prefix) {
  return !prefilter_ || prefilter_->PrefixMayMatch(size, prefix);
}

void CachedReading::Learn(const FileDigest& outcome) {
  // Only what was read whole and unchanged is true of the file.
  if (outcome.source != DigestSource::ReadInFull || outcome.changedWhileRead) return;
  digests_.Record(outcome.identity, outcome.digest, outcome.length, outcome.prefix);
}

}  // namespace morvalin
