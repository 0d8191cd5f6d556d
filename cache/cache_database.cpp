#include "cache/cache_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "cache/cache_schema.h"
#include "platform/cache_folder.h"
#include "platform/thread_files.h"
#include "platform/thread_rules.h"

namespace morvalin {

namespace {

constexpr int64_t kNsPerDay = 86'400'000'000'000;

// A run looks up the stamps of a device from one read of all of them, which
// costs a fraction of a lookup per stamp; past this many (about 100 MB held)
// each file is looked up on its own.
constexpr int64_t kMaxStampsHeld = 1'000'000;
// Parts of a device's stamps read at once, each on a connection of its own.
constexpr size_t kStampParts = 4;
constexpr const char* kStampRangeQuery =
    "SELECT inode, size, modified, changed, digest, met, checked FROM stamp"
    " WHERE device=?1 AND inode BETWEEN ?2 AND ?3 LIMIT ?4";

const std::string& Schema() {
  static const std::string schema = std::string("CREATE TABLE content") + kContentColumns +
                                    "; CREATE TABLE stamp" + kStampColumns +
                                    "; CREATE TABLE state(name TEXT PRIMARY KEY NOT NULL,"
                                    " value INTEGER NOT NULL) WITHOUT ROWID;";
  return schema;
}

bool ReadDigest(sqlite3_stmt* statement, int column, DigestBytes& digest) {
  if (sqlite3_column_bytes(statement, column) != static_cast<int>(digest.size())) return false;
  const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
  std::copy(blob, blob + digest.size(), digest.begin());
  return true;
}

// A prepared statement, finalised on every path.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql, int& rc) {
    rc = sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

CacheDatabase::CacheDatabase(const std::string& folder, CacheSettings settings)
    : settings_(std::move(settings)) {
  Open(folder);
}

CacheDatabase::Lookup::Lookup(CacheDatabase& cache) : cache_(cache) {
  if constexpr (kThreadRulesChecked) cache_.lookupsInFlight_.fetch_add(1);
}

CacheDatabase::Lookup::~Lookup() {
  if constexpr (kThreadRulesChecked) cache_.lookupsInFlight_.fetch_sub(1);
}

void CacheDatabase::CheckMayCallSqlite() {
  CheckThreadRule([] { return !HasOwnFileTable(); },
                  "a thread with a table of open files of its own called SQLite");
}

CacheDatabase::~CacheDatabase() {
  if (damaged_) {
    SetAside();
  } else {
    Close();
  }
}

bool CacheDatabase::Usable() const { return usable_; }

std::string CacheDatabase::Problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

int64_t CacheDatabase::Now() const {
  if (settings_.now) return settings_.now();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t CacheDatabase::Today() const { return Now() / kNsPerDay; }

void CacheDatabase::Open(const std::string& folder) {
  CheckMayCallSqlite();
  if (folder.empty()) {
    FailWith("there is no cache folder (no home folder is known)");
    return;
  }
  if (std::string error = PrepareCacheFolder(folder); !error.empty()) {
    FailWith(std::move(error));
    return;
  }
  path_ = folder.back() == '/' ? folder + kFileName : folder + '/' + kFileName;
  // A damaged file is set aside once and a new one started; a second
  // failure is a reason of its own. While another instance closes the file
  // it holds it alone for a moment, and SQLite does not wait for that by
  // itself.
  const auto giveUpAt = std::chrono::steady_clock::now() + settings_.busyTimeout;
  for (int attempt = 0; attempt < 2;) {
    const std::string problemBefore = problem_;
    const int rc = sqlite3_open_v2(
        path_.c_str(), &db_,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
        nullptr);
    if (rc != SQLITE_OK) {
      Fail(rc, "opening");
      Close();
      return;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, static_cast<int>(settings_.busyTimeout.count()));
    // The log is left for the next run's writer to copy into the file.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (Setup() && Prepare()) {
      usable_ = true;
      holdsFileDigests_ = AnyStamp();
      today_ = Today();
      if (sqlite3_db_readonly(db_, "main") == 1) {
        FailWith("the cache " + path_ + " is read-only: nothing is recorded");
        usable_ = true;
      } else {
        writer_ = std::make_unique<CacheWriter>(path_, settings_, today_);
      }
      return;
    }
    Close();
    if (busy_ && std::chrono::steady_clock::now() < giveUpAt) {
      busy_ = false;
      problem_ = problemBefore;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (!damaged_) return;
    SetAside();
    damaged_ = false;
    ++attempt;
  }
}

bool CacheDatabase::Setup() {
  // A new file is switched to the write-ahead log, and its tables made,
  // unsynced: nothing of an empty cache is worth a sync.
  // Lookups go through the file mapped into memory and a page cache large
  // enough for a big tree's stamps; both cost address space, not memory,
  // until pages are met.
  int rc = sqlite3_exec(db_,
                        "PRAGMA synchronous=OFF; PRAGMA journal_mode=WAL;"
                        " PRAGMA mmap_size=268435456; PRAGMA cache_size=-32768;",
                        nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK && settings_.maxPages > 0) {
    const std::string limit = "PRAGMA max_page_count=" + std::to_string(settings_.maxPages);
    rc = sqlite3_exec(db_, limit.c_str(), nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    Fail(rc, "opening");
    return false;
  }
  int64_t version = -1;
  int64_t application = -1;
  int64_t tables = -1;
  if (!ReadState(version, application, tables)) return false;
  if (version == 0 && application == 0 && tables == 0) {
    // Another instance may be creating it too: look again once the write
    // lock is ours.
    rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      Fail(rc, "creating");
      return false;
    }
    if (!ReadState(version, application, tables)) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
    if (version == 0 && application == 0 && tables == 0) {
      const std::string create = Schema() +
                                 "PRAGMA application_id=" + std::to_string(kApplicationId) +
                                 "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
      rc = sqlite3_exec(db_, create.c_str(), nullptr, nullptr, nullptr);
      version = kSchemaVersion;
      application = kApplicationId;
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      Fail(rc, "creating");
      return false;
    }
  }
  // From here on a commit may be lost with the system, but the file may not
  // be damaged by that.
  if ((rc = sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr)) !=
      SQLITE_OK) {
    Fail(rc, "opening");
    return false;
  }
  if (application == kApplicationId && version > kSchemaVersion) {
    FailWith("the cache " + path_ + " was written by a newer version of this program");
    return false;
  }
  if (application != kApplicationId || version != kSchemaVersion) {
    Fail(SQLITE_NOTADB, "opening");
    return false;
  }
  return true;
}

bool CacheDatabase::ReadState(int64_t& version, int64_t& application, int64_t& tables) {
  int rc;
  Statement query(db_,
                  "SELECT (SELECT user_version FROM pragma_user_version),"
                  " (SELECT application_id FROM pragma_application_id),"
                  " (SELECT count(*) FROM sqlite_schema)",
                  rc);
  if (rc == SQLITE_OK && (rc = sqlite3_step(query.get())) == SQLITE_ROW) {
    version = sqlite3_column_int64(query.get(), 0);
    application = sqlite3_column_int64(query.get(), 1);
    tables = sqlite3_column_int64(query.get(), 2);
    return true;
  }
  Fail(rc, "opening");
  return false;
}

bool CacheDatabase::Prepare() {
  int rc = sqlite3_prepare_v3(db_, "SELECT size, prefix, met, checked FROM content WHERE digest=?",
                              -1, SQLITE_PREPARE_PERSISTENT, &findContent_, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v3(db_,
                            "SELECT size, modified, changed, digest, met, checked FROM stamp"
                            " WHERE device=? AND inode=?",
                            -1, SQLITE_PREPARE_PERSISTENT, &findStamp_, nullptr);
  }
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
  if (rc != SQLITE_OK) {
    // Our own file with tables that do not fit their statements: damaged.
    Fail(rc == SQLITE_ERROR ? SQLITE_CORRUPT : rc, "opening");
    return false;
  }
  return true;
}

bool CacheDatabase::AnyStamp() {
  int rc;
  Statement query(db_, "SELECT EXISTS (SELECT 1 FROM stamp)", rc);
  if (rc == SQLITE_OK && sqlite3_step(query.get()) == SQLITE_ROW)
    return sqlite3_column_int(query.get(), 0) != 0;
  // Not known: the files are asked one by one, as always.
  return true;
}

void CacheDatabase::Close() {
  CheckMayCallSqlite();
  // The writer's connection goes first: the file may be set aside next.
  writer_.reset();
  committing_ = false;
  EndReading();
  sqlite3_finalize(findContent_);
  sqlite3_finalize(findStamp_);
  sqlite3_finalize(deviceStamps_);
  sqlite3_finalize(inodeEnds_);
  findContent_ = nullptr;
  findStamp_ = nullptr;
  deviceStamps_ = nullptr;
  inodeEnds_ = nullptr;
  heldCount_ = 0;
  for (std::unique_ptr<DeviceStamps>& held : held_) held.reset();
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

void CacheDatabase::SetAside() {
  Close();
  namespace fs = std::filesystem;
  const fs::path damaged = fs::path(path_).parent_path() / kDamagedName;
  std::error_code ignored;
  fs::rename(path_, damaged, ignored);
  // The log and the index of its pages belong to the damaged file.
  fs::rename(path_ + "-wal", damaged.string() + "-wal", ignored);
  fs::remove(path_ + "-shm", ignored);
  if (!ignored) {
    problem_ += "; it was set aside as " + damaged.string() + " and a new one started";
  }
}

void CacheDatabase::FailWith(std::string reason) {
  usable_ = false;
  if (problem_.empty()) problem_ = std::move(reason);
}

void CacheDatabase::Fail(int code, const char* during) {
  Fail(code, during, db_ != nullptr ? sqlite3_system_errno(db_) : 0);
}

void CacheDatabase::Fail(int code, const char* during, int systemError) {
  const std::string where = path_.empty() ? std::string("the cache") : "the cache " + path_;
  switch (code & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      damaged_ = true;
      FailWith(where + " is damaged");
      break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      busy_ = true;
      FailWith(where + " is in use by another program");
      break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      FailWith(where + " is read-only");
      break;
    case SQLITE_FULL:
      FailWith("there is no room left for " + where);
      break;
    default: {
      std::string reason =
          where + ": " + std::string(during) + " failed (" + sqlite3_errstr(code) + ")";
      if (systemError != 0) {
        reason.pop_back();
        reason += ", " + std::string(std::strerror(systemError)) + ")";
      }
      FailWith(std::move(reason));
    }
  }
}

std::optional<ContentFacts> CacheDatabase::FindContent(std::string_view digest) {
  const Lookup lookup(*this);
  const std::optional<DigestBytes> key = ParseDigestText(digest);
  std::lock_guard lock(mutex_);
  if (!usable_ || !key || !BeginReading()) return std::nullopt;
  sqlite3_bind_blob(findContent_, 1, key->data(), static_cast<int>(key->size()), SQLITE_STATIC);
  std::optional<ContentFacts> found;
  const int rc = sqlite3_step(findContent_);
  if (rc == SQLITE_ROW) {
    ContentFacts facts;
    facts.size = static_cast<uint64_t>(sqlite3_column_int64(findContent_, 0));
    facts.prefix = static_cast<uint64_t>(sqlite3_column_int64(findContent_, 1));
    const int64_t met = sqlite3_column_int64(findContent_, 2);
    if (sqlite3_column_int64(findContent_, 3) != ContentCheck(*key, facts)) {
      Fail(SQLITE_CORRUPT, "reading");
    } else {
      found = facts;
      if (met < today_) metContents_.push_back(*key);
    }
  } else if (rc != SQLITE_DONE) {
    Fail(rc, "reading");
  }
  sqlite3_reset(findContent_);
  sqlite3_clear_bindings(findContent_);
  return found;
}

void CacheDatabase::PreloadStampsOf(uint64_t device) {
  if (!usable_ || !holdsFileDigests_) return;
  std::lock_guard lock(mutex_);
  if (usable_ && BeginReading()) StampsOf(device, true);
}

void CacheDatabase::BeginLookups() {
  std::lock_guard lock(mutex_);
  // The transaction takes its locks, and its snapshot of the log, at its
  // first read.
  if (!usable_ || !BeginReading()) return;
  const int rc = sqlite3_exec(db_, "SELECT 1 FROM state LIMIT 1", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(rc, "reading");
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

namespace {}  // namespace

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
  bool read =
      sqlite3_open_v2(path_.c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                      nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, kStampRangeQuery, -1, &query, nullptr) == SQLITE_OK;
  if (read) {
    sqlite3_busy_timeout(db, static_cast<int>(settings_.busyTimeout.count()));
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

void CacheDatabase::RecordContent(std::string_view digest, const ContentFacts& facts) {
  const std::optional<DigestBytes> key = ParseDigestText(digest);
  if (usable_ && key && writer_) writer_->Add(ContentRow{*key, facts});
}

void CacheDatabase::RecordDigest(const FileIdentity& file, std::string_view digest) {
  const std::optional<DigestBytes> bytes = ParseDigestText(digest);
  // A file changed this recently may change again within its timestamps'
  // resolution and look the same afterwards.
  if (!bytes || Now() - file.statusChangedNs < kRacyNs) return;
  if (usable_ && writer_) writer_->Add(StampRow{file, *bytes});
}

bool CacheDatabase::BeginReading() {
  CheckMayCallSqlite();
  if (reading_) return true;
  const int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    Fail(rc, "reading");
    return false;
  }
  reading_ = true;
  return true;
}

void CacheDatabase::EndReading() {
  if (reading_ && db_ != nullptr) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  reading_ = false;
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

void CacheDatabase::StartCommit() {
  CheckMayCallSqlite();
  // The commit takes what the lookups met and ends their read: the threads
  // that look up are gone before the command commits.
  CheckThreadRule([this] { return lookupsInFlight_.load() == 0; },
                  "StartCommit began while a lookup of the cache was in flight");
  std::lock_guard lock(mutex_);
  // The writer's transaction may start over the log only once no reader
  // of this run holds on to it.
  EndReading();
  if (!usable_ || !writer_ || committing_) return;
  writer_->StartCommit(std::move(metContents_), TakeMetStamps());
  metContents_.clear();
  committing_ = true;
}

bool CacheDatabase::WaitForCommit() {
  CheckMayCallSqlite();
  CacheWriter* writer = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (committing_) writer = writer_.get();
    committing_ = false;
  }
  // Waited for without the lock: the writer takes none of ours.
  const WriteOutcome outcome = writer != nullptr ? writer->FinishCommit() : WriteOutcome{};
  std::lock_guard lock(mutex_);
  const bool written = writer != nullptr && outcome.Written();
  if (writer != nullptr && !written) Fail(outcome.code, outcome.during, outcome.systemError);
  if (damaged_) {
    usable_ = false;
    SetAside();
    damaged_ = false;
  }
  return written;
}

bool CacheDatabase::Commit() {
  StartCommit();
  return WaitForCommit();
}

bool CacheDatabase::FinishCommitAndClose() {
  const bool written = WaitForCommit();
  std::lock_guard lock(mutex_);
  usable_ = false;
  Close();
  return written;
}

bool CacheDatabase::CommitAndClose() {
  StartCommit();
  return FinishCommitAndClose();
}

}  // namespace morvalin
