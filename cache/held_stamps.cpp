// The stamps of the files on a device, held in memory for the run: read at
// once (large sets in parts, on connections of their own), then looked up
// by the reading threads without a lock; and the one-file lookups where a
// device has more than may be held.
#include <sqlite3.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "cache/cache_database.h"
#include "cache/cache_schema.h"
#include "platform/thread_files.h"

namespace morvalin {

namespace {

// A run looks up the stamps of a device from one read of all of them, which
// costs a fraction of a lookup per stamp; past this many (about 100 MB held)
// each file is looked up on its own.
constexpr int64_t kMaxStampsHeld = 1'000'000;
// Parts of a device's stamps read at once, each on a connection of its own.
constexpr size_t kStampParts = 4;
constexpr const char* kStampRangeQuery =
    "SELECT inode, size, modified, changed, digest, met, checked FROM stamp"
    " WHERE device=?1 AND inode BETWEEN ?2 AND ?3 LIMIT ?4";

bool ReadDigest(sqlite3_stmt* statement, int column, DigestBytes& digest) {
  if (sqlite3_column_bytes(statement, column) != static_cast<int>(digest.size())) return false;
  const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
  std::copy(blob, blob + digest.size(), digest.begin());
  return true;
}

}  // namespace

int CacheDatabase::PrepareStampQueries() {
  int rc = sqlite3_prepare_v3(db_,
                              "SELECT size, modified, changed, digest, met, checked FROM stamp"
                              " WHERE device=? AND inode=?",
                              -1, SQLITE_PREPARE_PERSISTENT, &findStamp_, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v3(db_, kStampRangeQuery, -1, SQLITE_PREPARE_PERSISTENT, &deviceStamps_,
                            nullptr);
  }
  if (rc == SQLITE_OK) {
    // Two seeks along the key, where min and max together would scan.
    rc = sqlite3_prepare_v3(db_,
                            "SELECT (SELECT min(inode) FROM stamp WHERE device=?1),"
                            " (SELECT max(inode) FROM stamp WHERE device=?1)",
                            -1, SQLITE_PREPARE_PERSISTENT, &inodeEnds_, nullptr);
  }
  return rc;
}

void CacheDatabase::DropStamps() {
  sqlite3_finalize(findStamp_);
  sqlite3_finalize(deviceStamps_);
  sqlite3_finalize(inodeEnds_);
  findStamp_ = nullptr;
  deviceStamps_ = nullptr;
  inodeEnds_ = nullptr;
  heldCount_ = 0;
  for (std::unique_ptr<DeviceStamps>& held : held_) held.reset();
}

void CacheDatabase::PreloadStampsOf(uint64_t device) {
  if (!usable_ || !holdsFileDigests_) return;
  std::lock_guard lock(mutex_);
  if (usable_ && BeginReading()) StampsOf(device, true);
}

std::optional<std::string> CacheDatabase::FindDigest(const FileIdentity& file) {
  const Lookup lookup(*this);
  if (!usable_) return std::nullopt;
  const DeviceStamps* held = HeldStamps(file.device);
  // The file is left to a thread that may ask SQLite: a reader asks again.
  if ((held == nullptr || !held->complete) && HasOwnFileTable()) return std::nullopt;
  if (held == nullptr) {
    std::lock_guard lock(mutex_);
    if (!usable_ || !BeginReading()) return std::nullopt;
    held = StampsOf(file.device);
    if (held == nullptr && usable_) return QueryDigest(file);
  }
  if (held == nullptr || !usable_) return std::nullopt;
  if (!held->complete) {
    std::lock_guard lock(mutex_);
    return QueryDigest(file);
  }
  const KnownStamp* const found = held->Find(file.inode);
  if (found == nullptr) return std::nullopt;
  const KnownStamp& stored = *found;
  if (!stored.Intact()) {
    std::lock_guard lock(mutex_);
    // Without the system's error number, which SQLite would be asked for.
    Fail(SQLITE_CORRUPT, "reading", 0);
    return std::nullopt;
  }
  if (!(stored.file == file)) return std::nullopt;
  if (stored.met < today_ && !stored.metNow.exchange(true, std::memory_order_relaxed)) {
    held->metCount.fetch_add(1, std::memory_order_relaxed);
  }
  return DigestText(stored.digest);
}

bool CacheDatabase::KnownStamp::Intact() const {
  return digestRead && check == StampCheck(file, digest);
}

// The stamp of the row `statement` stands on, its columns from `first` on
// (size, modified, changed, digest, met, checked).
void CacheDatabase::ReadStamp(sqlite3_stmt* statement, int first, KnownStamp& stamp) {
  stamp.file.size = static_cast<uint64_t>(sqlite3_column_int64(statement, first));
  stamp.file.modifiedNs = sqlite3_column_int64(statement, first + 1);
  stamp.file.statusChangedNs = sqlite3_column_int64(statement, first + 2);
  stamp.met = sqlite3_column_int64(statement, first + 4);
  stamp.digestRead = ReadDigest(statement, first + 3, stamp.digest);
  stamp.check = sqlite3_column_int64(statement, first + 5);
}

const CacheDatabase::DeviceStamps* CacheDatabase::HeldStamps(uint64_t device) const {
  const size_t count = heldCount_.load(std::memory_order_acquire);
  for (size_t i = 0; i < count; ++i) {
    if (held_[i]->device == device) return held_[i].get();
  }
  return nullptr;
}

struct CacheDatabase::StampRange {
  int64_t from = INT64_MIN;
  int64_t to = INT64_MAX;
  std::vector<KnownStamp> stamps;
  int rc = SQLITE_DONE;
};

// A device's stamps in the range, until `total` (those read in every range)
// passes kMaxStampsHeld: then rc is SQLITE_ROW.
void CacheDatabase::ReadStampRange(sqlite3_stmt* query, uint64_t device, StampRange& range,
                                   std::atomic<int64_t>& total) {
  sqlite3_bind_int64(query, 1, Signed(device));
  sqlite3_bind_int64(query, 2, range.from);
  sqlite3_bind_int64(query, 3, range.to);
  sqlite3_bind_int64(query, 4, kMaxStampsHeld + 1);
  while ((range.rc = sqlite3_step(query)) == SQLITE_ROW &&
         total.fetch_add(1, std::memory_order_relaxed) < kMaxStampsHeld) {
    const auto inode = static_cast<uint64_t>(sqlite3_column_int64(query, 0));
    KnownStamp& stamp = range.stamps.emplace_back();
    stamp.file.device = device;
    stamp.file.inode = inode;
    ReadStamp(query, 1, stamp);
  }
  sqlite3_reset(query);
  sqlite3_clear_bindings(query);
}

const CacheDatabase::KnownStamp* CacheDatabase::DeviceStamps::Find(uint64_t inode) const {
  const auto after =
      std::upper_bound(parts.begin(), parts.end(), Signed(inode),
                       [](int64_t key, const Part& part) { return key < part.from; });
  if (after == parts.begin()) return nullptr;
  const Part& part = *std::prev(after);
  const std::optional<size_t> found =
      part.byInode.Find(inode, [&part](size_t i) { return part.stamps[i].file.inode; });
  return found ? &part.stamps[*found] : nullptr;
}

bool CacheDatabase::StoredInodeEnds(uint64_t device, int64_t& first, int64_t& last) {
  sqlite3_bind_int64(inodeEnds_, 1, Signed(device));
  const bool found = sqlite3_step(inodeEnds_) == SQLITE_ROW &&
                     sqlite3_column_type(inodeEnds_, 0) == SQLITE_INTEGER;
  if (found) {
    first = sqlite3_column_int64(inodeEnds_, 0);
    last = sqlite3_column_int64(inodeEnds_, 1);
  }
  sqlite3_reset(inodeEnds_);
  sqlite3_clear_bindings(inodeEnds_);
  return found;
}

bool CacheDatabase::ReadOnOwnConnection(uint64_t device, StampRange& range,
                                        std::atomic<int64_t>& total) const {
  // Its snapshot may be a little newer than the command's: a stamp only
  // ever stands for a file whose five values all match it, so any stamp
  // once written is as good.
  sqlite3* db = nullptr;
  sqlite3_stmt* query = nullptr;
  BusyWait waiting(settings_);
  bool read = sqlite3_open_v2(path_.c_str(), &db,
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                              Vfs()) == SQLITE_OK &&
              sqlite3_prepare_v2(db, kStampRangeQuery, -1, &query, nullptr) == SQLITE_OK;
  if (read) {
    waiting.AttachTo(db, true);
    ReadStampRange(query, device, range, total);
    read = range.rc == SQLITE_DONE || range.rc == SQLITE_ROW;
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  return read;
}

const CacheDatabase::DeviceStamps* CacheDatabase::StampsOf(uint64_t device, bool parallel) {
  // Another thread may have read them while this one waited for the lock.
  if (const DeviceStamps* known = HeldStamps(device)) return known;
  const size_t count = heldCount_.load(std::memory_order_relaxed);
  if (count == held_.size()) return nullptr;
  std::vector<StampRange> ranges(1);
  int64_t first = 0;
  int64_t last = 0;
  if (parallel && StoredInodeEnds(device, first, last)) {
    // Even parts of the stored range; the first takes what lies before it
    // and the last what lies after, should others have written since.
    const uint64_t span = static_cast<uint64_t>(last) - static_cast<uint64_t>(first);
    ranges.resize(span >= kStampParts ? kStampParts : 1);
    for (size_t i = 1; i < ranges.size(); ++i) {
      ranges[i].from =
          static_cast<int64_t>(static_cast<uint64_t>(first) + span / ranges.size() * i);
      ranges[i - 1].to = ranges[i].from - 1;
    }
  }
  // The parts after the first on threads of their own, which share the
  // caller's table of open files as a connection needs.
  std::vector<char> readAlone(ranges.size(), 0);
  std::atomic<int64_t> total{0};
  std::vector<std::thread> readers;
  readers.reserve(ranges.size());
  for (size_t i = 1; i < ranges.size(); ++i) {
    try {
      readers.emplace_back([this, device, &range = ranges[i], &alone = readAlone[i], &total] {
        alone = ReadOnOwnConnection(device, range, total) ? 1 : 0;
      });
    } catch (const std::system_error&) {
      break;  // the rest are read below
    }
  }
  ReadStampRange(deviceStamps_, device, ranges[0], total);
  for (std::thread& reader : readers) reader.join();
  int rc = SQLITE_DONE;
  bool more = false;  // than may be held
  for (size_t i = 0; i < ranges.size(); ++i) {
    StampRange& range = ranges[i];
    if (i > 0 && readAlone[i] == 0) {
      total -= static_cast<int64_t>(range.stamps.size());
      range.stamps.clear();
      ReadStampRange(deviceStamps_, device, range, total);
    }
    if (range.rc == SQLITE_ROW) more = true;
    if (range.rc != SQLITE_DONE && range.rc != SQLITE_ROW) rc = range.rc;
  }
  if (rc != SQLITE_DONE) {
    Fail(rc, "reading");
    return nullptr;
  }
  auto held = std::make_unique<DeviceStamps>();
  held->device = device;
  held->complete = !more;
  if (held->complete) {
    held->parts.reserve(ranges.size());
    for (StampRange& range : ranges) {
      DeviceStamps::Part& part = held->parts.emplace_back();
      part.from = range.from;
      part.stamps = std::move(range.stamps);
      part.byInode.Build(part.stamps.size(),
                         [&part](size_t i) { return part.stamps[i].file.inode; });
    }
  }
  held_[count] = std::move(held);
  heldCount_.store(count + 1, std::memory_order_release);
  return held_[count].get();
}

std::optional<std::string> CacheDatabase::QueryDigest(const FileIdentity& file) {
  if (!usable_ || !BeginReading()) return std::nullopt;
  KnownStamp stored;
  if (!QueryStamp(file, stored) || !usable_) return std::nullopt;
  if (!stored.Intact()) {
    Fail(SQLITE_CORRUPT, "reading");
    return std::nullopt;
  }
  if (!(stored.file == file)) return std::nullopt;
  if (stored.met < today_) metStamps_.push_back(file);
  return DigestText(stored.digest);
}

bool CacheDatabase::QueryStamp(const FileIdentity& file, KnownStamp& found) {
  sqlite3_bind_int64(findStamp_, 1, Signed(file.device));
  sqlite3_bind_int64(findStamp_, 2, Signed(file.inode));
  const int rc = sqlite3_step(findStamp_);
  if (rc == SQLITE_ROW) {
    found.file = file;
    ReadStamp(findStamp_, 0, found);
  } else if (rc != SQLITE_DONE) {
    Fail(rc, "reading");
  }
  sqlite3_reset(findStamp_);
  sqlite3_clear_bindings(findStamp_);
  return rc == SQLITE_ROW;
}

std::vector<FileId> CacheDatabase::TakeMetStamps() {
  std::vector<FileId> met = std::move(metStamps_);
  metStamps_.clear();
  const size_t count = heldCount_.load(std::memory_order_relaxed);
  for (size_t i = 0; i < count; ++i) {
    DeviceStamps& held = *held_[i];
    if (held.metCount.exchange(0, std::memory_order_relaxed) == 0) continue;
    for (const DeviceStamps::Part& part : held.parts) {
      for (const KnownStamp& stamp : part.stamps) {
        if (stamp.metNow.exchange(false, std::memory_order_relaxed)) met.push_back(stamp.file);
      }
    }
  }
  return met;
}

}  // namespace morvalin
