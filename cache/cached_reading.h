// A command's reading through the cache: digests of unchanged files taken
// from it, files that cannot be in the hash list passed over by their size
// and first bytes, and every full read taught to it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "cache/cache_database.h"
#include "cache/file_digests.h"
#include "cache/list_prefilter.h"
#include "scan/batch/read_shortcuts.h"
#include "store/hash_list.h"

namespace morvalin {

class CachedReading final : public ReadShortcuts {
 public:
  // `cache` must outlive this object.
  explicit CachedReading(CacheDatabase& cache, FileDigests::TrustOf trustOf = {},
                         const FileDigests::DirtyPageHold& hold = {});

  // For a scan against `hashes` (which must outlive this object): files
  // whose size and first bytes no line's content has are passed over, when
  // the cache knows every line's content.
  void UseList(const HashList& hashes);
  // For a move run: whether a digest is in the hash list. A cached digest
  // that is would send a file to the trash, so such a file is read in full.
  void ReadInFullWhenListed(std::function<bool(std::string_view digest)> listed);
  // The prefilter of UseList; nothing before it.
  const ListPrefilter* Prefilter() const { return prefilter_.get(); }

  bool MayDecideUnread() const override;
  Plan BeforeReading(const ReadableFile& file, FileDigest& result) override;
  bool PrefixMayMatch(uint64_t size, uint64_t prefix) override;
  bool WantsPrefix() const override { return cache_.Usable(); }
  void Learn(const FileDigest& outcome) override;

 private:
  CacheDatabase& cache_;
  FileDigests digests_;
  std::unique_ptr<ListPrefilter> prefilter_;
  std::function<bool(std::string_view)> listed_;
};

}  // namespace morvalin
