#include "cache/cache_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/cache_folder.h"

namespace morvalin {

namespace {

// Raised whenever what a row means changes (2: prefix values are a fast hash
// of the first bytes); a file of another version is set aside.
constexpr int kSchemaVersion = 2;
// "MRVC": marks the file as ours, so a stranger's database left under our
// name is set aside rather than written into.
constexpr int kApplicationId = 0x4D525643;
constexpr int64_t kNsPerDay = 86'400'000'000'000;

// Digests and sizes are small, sqlite files grow in pages: the write-ahead
// log is cut back to this after each checkpoint, so a large first run
// leaves no log of its size behind.
constexpr int64_t kLogSizeLimit = 4 << 20;

// A run looks up the stamps of a device from one read of all of them, which
// costs a fraction of a lookup per stamp; past this many (about 100 MB held)
// each file is looked up on its own.
constexpr int64_t kMaxStampsHeld = 1'000'000;

constexpr const char* kSchema =
    "CREATE TABLE content(digest BLOB PRIMARY KEY NOT NULL, size INTEGER NOT NULL,"
    " prefix INTEGER NOT NULL, met INTEGER NOT NULL, checked INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE stamp(device INTEGER NOT NULL, inode INTEGER NOT NULL, size INTEGER NOT NULL,"
    " modified INTEGER NOT NULL, changed INTEGER NOT NULL, digest BLOB NOT NULL,"
    " met INTEGER NOT NULL, checked INTEGER NOT NULL, PRIMARY KEY(device, inode)) WITHOUT ROWID;"
    "CREATE TABLE state(name TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID;";

// A check value over a row's fields (FNV-1a, 32 bits). SQLite notices a
// damaged page structure, not a changed byte inside a row; a row whose
// check does not match counts as damage, so such a byte cannot turn into a
// wrong digest.
class RowCheck {
 public:
  RowCheck& Add(uint64_t value) {
    for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  RowCheck& Add(const DigestBytes& bytes) {
    for (const uint8_t b : bytes) Byte(b);
    return *this;
  }
  int64_t Value() const { return hash_; }

 private:
  void Byte(uint8_t b) { hash_ = (hash_ ^ b) * 16777619u; }
  uint32_t hash_ = 2166136261u;
};

int64_t ContentCheck(const DigestBytes& digest, const ContentFacts& facts) {
  return RowCheck().Add(digest).Add(facts.size).Add(facts.prefix).Value();
}

int64_t StampCheck(const FileIdentity& file, const DigestBytes& digest) {
  return RowCheck()
      .Add(file.device)
      .Add(file.inode)
      .Add(file.size)
      .Add(static_cast<uint64_t>(file.modifiedNs))
      .Add(static_cast<uint64_t>(file.statusChangedNs))
      .Add(digest)
      .Value();
}

int64_t Signed(uint64_t value) { return static_cast<int64_t>(value); }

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

// Runs a statement to its end with fresh bindings; SQLITE_DONE on success.
int RunToEnd(sqlite3_stmt* statement) {
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc;
}

}  // namespace

CacheDatabase::CacheDatabase(const std::string& folder, CacheSettings settings)
    : settings_(std::move(settings)) {
  Open(folder);
}

CacheDatabase::~CacheDatabase() {
  if (damaged_) {
    SetAside();
  } else {
    Close();
  }
}

bool CacheDatabase::Usable() const {
  std::lock_guard lock(mutex_);
  return usable_;
}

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
    if (Setup() && Prepare()) {
      usable_ = true;
      if (sqlite3_db_readonly(db_, "main") == 1) {
        FailWith("the cache " + path_ + " is read-only: nothing is recorded");
        usable_ = true;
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
  if (rc == SQLITE_OK) {
    const std::string limits =
        "PRAGMA journal_size_limit=" + std::to_string(kLogSizeLimit) +
        (settings_.maxPages > 0 ? "; PRAGMA max_page_count=" + std::to_string(settings_.maxPages)
                                : std::string()) +
        ";";
    rc = sqlite3_exec(db_, limits.c_str(), nullptr, nullptr, nullptr);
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
      const std::string create = std::string(kSchema) +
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
    rc = sqlite3_prepare_v3(db_,
                            "SELECT inode, size, modified, changed, digest, met, checked FROM stamp"
                            " WHERE device=? LIMIT ?",
                            -1, SQLITE_PREPARE_PERSISTENT, &deviceStamps_, nullptr);
  }
  if (rc != SQLITE_OK) {
    // Our own file with tables that do not fit their statements: damaged.
    Fail(rc == SQLITE_ERROR ? SQLITE_CORRUPT : rc, "opening");
    return false;
  }
  return true;
}

void CacheDatabase::Close() {
  EndReading();
  sqlite3_finalize(findContent_);
  sqlite3_finalize(findStamp_);
  sqlite3_finalize(deviceStamps_);
  findContent_ = nullptr;
  findStamp_ = nullptr;
  deviceStamps_ = nullptr;
  stampsByDevice_.clear();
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
      if (db_ != nullptr && sqlite3_system_errno(db_) != 0) {
        reason.pop_back();
        reason += ", " + std::string(std::strerror(sqlite3_system_errno(db_))) + ")";
      }
      FailWith(std::move(reason));
    }
  }
}

std::optional<ContentFacts> CacheDatabase::FindContent(std::string_view digest) {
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
      if (met < Today()) metContents_.push_back(*key);
    }
  } else if (rc != SQLITE_DONE) {
    Fail(rc, "reading");
  }
  sqlite3_reset(findContent_);
  sqlite3_clear_bindings(findContent_);
  return found;
}

std::optional<std::string> CacheDatabase::FindDigest(const FileIdentity& file) {
  std::lock_guard lock(mutex_);
  if (!usable_ || !BeginReading()) return std::nullopt;
  std::optional<KnownStamp> stored;
  if (DeviceStamps* held = StampsOf(file.device); held != nullptr && held->complete) {
    const auto found = held->byInode.find(file.inode);
    if (found != held->byInode.end()) stored = found->second;
  } else if (usable_) {
    stored = QueryStamp(file);
  }
  if (!stored || !usable_) return std::nullopt;
  if (!stored->intact) {
    Fail(SQLITE_CORRUPT, "reading");
    return std::nullopt;
  }
  if (!(stored->file == file)) return std::nullopt;
  if (stored->met < Today()) metStamps_.push_back(file);
  return DigestText(stored->digest);
}

namespace {

// The stamp of the row `statement` stands on, its columns from `first` on
// (size, modified, changed, digest, met, checked).
void ReadStamp(sqlite3_stmt* statement, int first, FileIdentity& file, DigestBytes& digest,
               int64_t& met, bool& intact) {
  file.size = static_cast<uint64_t>(sqlite3_column_int64(statement, first));
  file.modifiedNs = sqlite3_column_int64(statement, first + 1);
  file.statusChangedNs = sqlite3_column_int64(statement, first + 2);
  met = sqlite3_column_int64(statement, first + 4);
  intact = ReadDigest(statement, first + 3, digest) &&
           sqlite3_column_int64(statement, first + 5) == StampCheck(file, digest);
}

}  // namespace

CacheDatabase::DeviceStamps* CacheDatabase::StampsOf(uint64_t device) {
  const auto known = stampsByDevice_.find(device);
  if (known != stampsByDevice_.end()) return &known->second;
  DeviceStamps& held = stampsByDevice_[device];
  sqlite3_bind_int64(deviceStamps_, 1, Signed(device));
  sqlite3_bind_int64(deviceStamps_, 2, kMaxStampsHeld + 1);
  int rc;
  int64_t count = 0;
  while ((rc = sqlite3_step(deviceStamps_)) == SQLITE_ROW && ++count <= kMaxStampsHeld) {
    KnownStamp stamp{};
    stamp.file.device = device;
    stamp.file.inode = static_cast<uint64_t>(sqlite3_column_int64(deviceStamps_, 0));
    ReadStamp(deviceStamps_, 1, stamp.file, stamp.digest, stamp.met, stamp.intact);
    held.byInode.emplace(stamp.file.inode, stamp);
  }
  sqlite3_reset(deviceStamps_);
  sqlite3_clear_bindings(deviceStamps_);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    Fail(rc, "reading");
    return nullptr;
  }
  held.complete = count <= kMaxStampsHeld;
  if (!held.complete) held.byInode = {};
  return &held;
}

std::optional<CacheDatabase::KnownStamp> CacheDatabase::QueryStamp(const FileIdentity& file) {
  sqlite3_bind_int64(findStamp_, 1, Signed(file.device));
  sqlite3_bind_int64(findStamp_, 2, Signed(file.inode));
  std::optional<KnownStamp> found;
  const int rc = sqlite3_step(findStamp_);
  if (rc == SQLITE_ROW) {
    KnownStamp stamp{};
    stamp.file = file;
    ReadStamp(findStamp_, 0, stamp.file, stamp.digest, stamp.met, stamp.intact);
    found = stamp;
  } else if (rc != SQLITE_DONE) {
    Fail(rc, "reading");
  }
  sqlite3_reset(findStamp_);
  sqlite3_clear_bindings(findStamp_);
  return found;
}

void CacheDatabase::RecordContent(std::string_view digest, const ContentFacts& facts) {
  const std::optional<DigestBytes> key = ParseDigestText(digest);
  std::lock_guard lock(mutex_);
  if (usable_ && key) contents_.push_back({*key, facts});
}

void CacheDatabase::RecordDigest(const FileIdentity& file, std::string_view digest) {
  const std::optional<DigestBytes> bytes = ParseDigestText(digest);
  // A file changed this recently may change again within its timestamps'
  // resolution and look the same afterwards.
  if (!bytes || Now() - file.statusChangedNs < kRacyNs) return;
  std::lock_guard lock(mutex_);
  if (usable_) stamps_.push_back({file, *bytes});
}

bool CacheDatabase::BeginReading() {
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

bool CacheDatabase::Commit() {
  std::lock_guard lock(mutex_);
  EndReading();
  bool written = false;
  if (usable_ && sqlite3_db_readonly(db_, "main") != 1) {
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      Fail(rc, "writing");
    } else if (WritePending() &&
               (rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr)) == SQLITE_OK) {
      written = true;
    } else {
      if (rc != SQLITE_OK) Fail(rc, "writing");
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  contents_.clear();
  stamps_.clear();
  metContents_.clear();
  metStamps_.clear();
  if (damaged_) {
    usable_ = false;
    SetAside();
    damaged_ = false;
  }
  return written;
}

bool CacheDatabase::CommitAndClose() {
  const bool written = Commit();
  std::lock_guard lock(mutex_);
  usable_ = false;
  Close();
  return written;
}

bool CacheDatabase::WritePending() {
  int rc = SQLITE_OK;
  const int64_t today = Today();
  const auto failed = [&](int code) {
    Fail(code, "writing");
    return false;
  };
  // Rows in key order fill the tables' pages one after another instead of
  // jumping about the whole file.
  std::sort(contents_.begin(), contents_.end(),
            [](const ContentRow& a, const ContentRow& b) { return a.digest < b.digest; });
  std::sort(stamps_.begin(), stamps_.end(), [](const StampRow& a, const StampRow& b) {
    return std::pair(Signed(a.file.device), Signed(a.file.inode)) <
           std::pair(Signed(b.file.device), Signed(b.file.inode));
  });
  {
    Statement insert(db_, "INSERT OR REPLACE INTO content VALUES(?,?,?,?,?)", rc);
    if (rc != SQLITE_OK) return failed(rc);
    for (const ContentRow& row : contents_) {
      sqlite3_bind_blob(insert.get(), 1, row.digest.data(), 16, SQLITE_STATIC);
      sqlite3_bind_int64(insert.get(), 2, Signed(row.facts.size));
      sqlite3_bind_int64(insert.get(), 3, Signed(row.facts.prefix));
      sqlite3_bind_int64(insert.get(), 4, today);
      sqlite3_bind_int64(insert.get(), 5, ContentCheck(row.digest, row.facts));
      if ((rc = RunToEnd(insert.get())) != SQLITE_DONE) return failed(rc);
    }
  }
  {
    Statement insert(db_, "INSERT OR REPLACE INTO stamp VALUES(?,?,?,?,?,?,?,?)", rc);
    if (rc != SQLITE_OK) return failed(rc);
    for (const StampRow& row : stamps_) {
      sqlite3_bind_int64(insert.get(), 1, Signed(row.file.device));
      sqlite3_bind_int64(insert.get(), 2, Signed(row.file.inode));
      sqlite3_bind_int64(insert.get(), 3, Signed(row.file.size));
      sqlite3_bind_int64(insert.get(), 4, row.file.modifiedNs);
      sqlite3_bind_int64(insert.get(), 5, row.file.statusChangedNs);
      sqlite3_bind_blob(insert.get(), 6, row.digest.data(), 16, SQLITE_STATIC);
      sqlite3_bind_int64(insert.get(), 7, today);
      sqlite3_bind_int64(insert.get(), 8, StampCheck(row.file, row.digest));
      if ((rc = RunToEnd(insert.get())) != SQLITE_DONE) return failed(rc);
    }
  }
  {
    Statement touch(db_, "UPDATE content SET met=?1 WHERE digest=?2 AND met<?1", rc);
    if (rc != SQLITE_OK) return failed(rc);
    for (const DigestBytes& digest : metContents_) {
      sqlite3_bind_int64(touch.get(), 1, today);
      sqlite3_bind_blob(touch.get(), 2, digest.data(), 16, SQLITE_STATIC);
      if ((rc = RunToEnd(touch.get())) != SQLITE_DONE) return failed(rc);
    }
  }
  {
    Statement touch(db_, "UPDATE stamp SET met=?1 WHERE device=?2 AND inode=?3 AND met<?1", rc);
    if (rc != SQLITE_OK) return failed(rc);
    for (const auto& [device, inode] : metStamps_) {
      sqlite3_bind_int64(touch.get(), 1, today);
      sqlite3_bind_int64(touch.get(), 2, Signed(device));
      sqlite3_bind_int64(touch.get(), 3, Signed(inode));
      if ((rc = RunToEnd(touch.get())) != SQLITE_DONE) return failed(rc);
    }
  }
  // Dropping what was not met for keepDays scans both tables, so it is
  // done at most once a day.
  int64_t prunedOn = -1;
  {
    Statement query(db_, "SELECT value FROM state WHERE name='pruned'", rc);
    if (rc != SQLITE_OK) return failed(rc);
    rc = sqlite3_step(query.get());
    if (rc == SQLITE_ROW) prunedOn = sqlite3_column_int64(query.get(), 0);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failed(rc);
  }
  if (prunedOn < today) {
    const std::string oldest = std::to_string(today - settings_.keepDays);
    const std::string prune =
        "DELETE FROM content WHERE met<" + oldest + "; DELETE FROM stamp WHERE met<" + oldest +
        "; INSERT OR REPLACE INTO state VALUES('pruned'," + std::to_string(today) + ");";
    if ((rc = sqlite3_exec(db_, prune.c_str(), nullptr, nullptr, nullptr)) != SQLITE_OK) {
      return failed(rc);
    }
  }
  return true;
}

}  // namespace morvalin
