#include "cache/cache_database.h"

#include <sqlite3.h>

#include <cstring>
#include <thread>

#include "cache/cache_schema.h"
#include "cache/cache_vfs.h"
#include "platform/cache_folder.h"
#include "platform/system_error.h"
#include "platform/thread_files.h"
#include "platform/thread_rules.h"

namespace morvalin {

namespace {

constexpr int64_t kNsPerDay = 86'400'000'000'000;

const std::string& Schema() {
  static const std::string schema = std::string("CREATE TABLE content") + kContentColumns +
                                    "; CREATE TABLE stamp" + kStampColumns +
                                    "; CREATE TABLE state(name TEXT PRIMARY KEY NOT NULL,"
                                    " value INTEGER NOT NULL) WITHOUT ROWID;";
  return schema;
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

const char* CacheDatabase::Vfs() const {
  return settings_.vfs != nullptr ? settings_.vfs : CacheVfsName();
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
  if (const std::string kind = NonLocalFileSystemOf(folder); !kind.empty()) {
    FailWith("the cache folder \"" + folder + "\" is on a file system of the kind " + kind +
             ", whose locks a cache cannot rely on: it is kept only on a local disk");
    return;
  }
  path_ = folder.back() == '/' ? folder + kFileName : folder + '/' + kFileName;
  if (std::string refused = CheckCacheFile(path_); !refused.empty()) {
    FailWith(std::move(refused));
    return;
  }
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
        Vfs());
    if (rc != SQLITE_OK) {
      Fail(rc, "opening");
      Close();
      return;
    }
    sqlite3_extended_result_codes(db_, 1);
    waiting_.AttachTo(db_, true);
    if (Setup() && Prepare()) {
      usable_ = true;
      holdsFileDigests_ = AnyStamp();
    }
    if (usable_) {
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
    if (busy_ && std::chrono::steady_clock::now() < giveUpAt && !waiting_.StopWaiting()) {
      busy_ = false;
      problem_ = problemBefore;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (!damaged_) return;
    damaged_ = false;
    if (!SetAside()) return;
    ++attempt;
  }
}

bool CacheDatabase::Setup() {
  // The rollback journal, as the file layer maps nothing (cache_vfs.h); the
  // tables of a new file are made unsynced: nothing of an empty cache is
  // worth a sync. A page cache large enough for a big tree's stamps costs
  // memory only as pages are met.
  constexpr const char* kPragmas =
      "PRAGMA synchronous=OFF; PRAGMA journal_mode=DELETE; PRAGMA cache_size=-32768;";
  int rc = sqlite3_exec(db_, kPragmas, nullptr, nullptr, nullptr);
  if ((rc & 0xFF) == SQLITE_CANTOPEN) {
    // A file left in write-ahead mode by an earlier version, which cannot
    // be read without the shared index: taken out of it once, holding the
    // file alone, the log's index kept in this process's memory meanwhile.
    rc = sqlite3_exec(db_,
                      "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=DELETE;"
                      " PRAGMA locking_mode=NORMAL; SELECT count(*) FROM sqlite_schema;",
                      nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
      RemoveCacheFile(path_ + "-shm");
      rc = sqlite3_exec(db_, kPragmas, nullptr, nullptr, nullptr);
    }
  }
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
  // From here on the file may not be damaged by a crash of the system: with
  // a rollback journal only full syncs hold that.
  if ((rc = sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr)) != SQLITE_OK) {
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
  if (rc == SQLITE_OK) rc = PrepareStampQueries();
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
  if (rc == SQLITE_OK && (rc = sqlite3_step(query.get())) == SQLITE_ROW)
    return sqlite3_column_int(query.get(), 0) != 0;
  // The file could not be read: it is not used.
  Fail(rc, "reading");
  return false;
}

void CacheDatabase::Close() {
  CheckMayCallSqlite();
  // The writer's connection goes first: the file may be set aside next.
  writer_.reset();
  committing_ = false;
  EndReading();
  sqlite3_finalize(findContent_);
  findContent_ = nullptr;
  DropStamps();
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

bool CacheDatabase::SetAside() {
  Close();
  const size_t slash = path_.rfind('/');
  const std::string damaged = path_.substr(0, slash + 1) + kDamagedName;
  if (const int error = RenameCacheFile(path_, damaged); error != 0) {
    problem_ += "; it could not be set aside as " + damaged + " (" + SystemErrorText(error) + ")";
    return false;
  }
  // Its journal, log and the log's index belong to the damaged file, any
  // of them may be missing; one left behind would be read into the new
  // file.
  for (const char* companion : {"-journal", "-wal"}) {
    RenameCacheFile(path_ + companion, damaged + companion);
    RemoveCacheFile(path_ + companion);
  }
  RemoveCacheFile(path_ + "-shm");
  problem_ += "; it was set aside as " + damaged + " and a new one started";
  return true;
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

void CacheDatabase::BeginLookups() {
  std::lock_guard lock(mutex_);
  // The transaction takes its lock at its first read.
  if (!usable_ || !BeginReading()) return;
  const int rc = sqlite3_exec(db_, "SELECT 1 FROM state LIMIT 1", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(rc, "reading");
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

void CacheDatabase::StartCommit() {
  CheckMayCallSqlite();
  // The commit takes what the lookups met and ends their read: the threads
  // that look up are gone before the command commits.
  CheckThreadRule([this] { return lookupsInFlight_.load() == 0; },
                  "StartCommit began while a lookup of the cache was in flight");
  std::lock_guard lock(mutex_);
  // The writer's commit needs the file to itself: this run's reading lets
  // go of it first.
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