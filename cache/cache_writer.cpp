#include "cache/cache_writer.h"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "cache/cache_vfs.h"

namespace morvalin {

namespace {

// Rows are staged in batches of this many, so the reading threads' work is
// not cut into by a wake-up for every file.
constexpr size_t kBatchRows = 128;

// The day old entries were last dropped (-1: never) into `prunedOn`.
// Dropping them scans both tables, so it is done at most once a day; a run
// that has nothing else to write need not take the write lock on the day's
// later runs.
int QueryPrunedDay(sqlite3* db, int64_t& prunedOn) {
  sqlite3_stmt* query = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT value FROM main.state WHERE name='pruned'", -1, &query,
                              nullptr);
  prunedOn = -1;
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(query);
    if (rc == SQLITE_ROW) prunedOn = sqlite3_column_int64(query, 0);
    rc = rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
  }
  sqlite3_finalize(query);
  return rc;
}

// Rows staged by one statement: a statement's own cost, spread over them.
constexpr size_t kRowsAtOnce = 16;

int Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// Runs a statement to its end with fresh bindings; SQLITE_DONE on success.
int RunToEnd(sqlite3_stmt* statement) {
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return rc;
}

// "INSERT OR REPLACE INTO table VALUES(?,..),.." for `rows` rows.
std::string StagingInsert(const char* table, int columns, size_t rows) {
  std::string row = "(?";
  for (int i = 1; i < columns; ++i) row += ",?";
  row += ")";
  std::string sql = std::string("INSERT OR REPLACE INTO ") + table + " VALUES" + row;
  for (size_t i = 1; i < rows; ++i) sql += "," + row;
  return sql;
}

int BindRow(sqlite3_stmt* statement, int first, const ContentRow& row, int64_t today) {
  sqlite3_bind_blob(statement, first, row.digest.data(), 16, SQLITE_STATIC);
  sqlite3_bind_int64(statement, first + 1, Signed(row.facts.size));
  sqlite3_bind_int64(statement, first + 2, Signed(row.facts.prefix));
  sqlite3_bind_int64(statement, first + 3, today);
  sqlite3_bind_int64(statement, first + 4, ContentCheck(row.digest, row.facts));
  return first + 5;
}

int BindRow(sqlite3_stmt* statement, int first, const StampRow& row, int64_t today) {
  sqlite3_bind_int64(statement, first, Signed(row.file.device));
  sqlite3_bind_int64(statement, first + 1, Signed(row.file.inode));
  sqlite3_bind_int64(statement, first + 2, Signed(row.file.size));
  sqlite3_bind_int64(statement, first + 3, row.file.modifiedNs);
  sqlite3_bind_int64(statement, first + 4, row.file.statusChangedNs);
  sqlite3_bind_blob(statement, first + 5, row.digest.data(), 16, SQLITE_STATIC);
  sqlite3_bind_int64(statement, first + 6, today);
  sqlite3_bind_int64(statement, first + 7, StampCheck(row.file, row.digest));
  return first + 8;
}

// Stages `rows` through the statements for one row and for kRowsAtOnce.
template <typename Row>
int StageRows(sqlite3_stmt* const (&statements)[2], const std::vector<Row>& rows, int64_t today) {
  int rc = SQLITE_OK;
  for (size_t at = 0; rc == SQLITE_OK && at < rows.size();) {
    const size_t count = rows.size() - at >= kRowsAtOnce ? kRowsAtOnce : 1;
    sqlite3_stmt* statement = statements[count == 1 ? 0 : 1];
    int parameter = 1;
    for (size_t i = 0; i < count; ++i)
      parameter = BindRow(statement, parameter, rows[at + i], today);
    if ((rc = RunToEnd(statement)) == SQLITE_DONE) rc = SQLITE_OK;
    at += count;
  }
  return rc;
}

}  // namespace

CacheWriter::CacheWriter(std::string path, CacheSettings settings, int64_t today)
    : path_(std::move(path)), settings_(std::move(settings)), today_(today) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // Without a thread of its own it does the same work when committing.
  }
}

CacheWriter::~CacheWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  Close();
}

void CacheWriter::Add(const ContentRow& row) {
  std::unique_lock lock(mutex_);
  pending_.contents.push_back(row);
  if (pending_.contents.size() % kBatchRows == 0) {
    lock.unlock();
    wake_.notify_one();
  }
}

void CacheWriter::Add(const StampRow& row) {
  std::unique_lock lock(mutex_);
  pending_.stamps.push_back(row);
  if (pending_.stamps.size() % kBatchRows == 0) {
    lock.unlock();
    wake_.notify_one();
  }
}

void CacheWriter::StartCommit(std::vector<DigestBytes> metContents, std::vector<FileId> metStamps) {
  {
    std::lock_guard lock(mutex_);
    metContents_ = std::move(metContents);
    metStamps_ = std::move(metStamps);
    commitAsked_ = true;
    commitDone_ = false;
  }
  wake_.notify_one();
}

WriteOutcome CacheWriter::FinishCommit() {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    // No thread: the caller does the thread's work.
    while (commitAsked_ && Step(lock)) {
    }
  }
  done_.wait(lock, [this] { return commitDone_ || !commitAsked_; });
  commitDone_ = false;
  return outcome_;
}

void CacheWriter::Run() {
  std::unique_lock lock(mutex_);
  while (Step(lock)) {
    wake_.wait(lock, [this] {
      return stopping_ || commitAsked_ || pending_.contents.size() >= kBatchRows ||
             pending_.stamps.size() >= kBatchRows;
    });
  }
}

bool CacheWriter::Step(std::unique_lock<std::mutex>& lock) {
  Batch batch = std::exchange(pending_, {});
  const bool commit = commitAsked_;
  std::vector<DigestBytes> metContents;
  std::vector<FileId> metStamps;
  if (commit) {
    metContents = std::move(metContents_);
    metStamps = std::move(metStamps_);
  }
  const bool stopping = stopping_;
  lock.unlock();
  // Opened on the first pass: the command goes on meanwhile.
  if (db_ == nullptr && failure_.Written()) {
    int rc = Open();
    // The day of the last pruning is read before anything is written: a
    // file that cannot be read now is not written this run either.
    if (rc == SQLITE_OK) rc = QueryPrunedDay(db_, prunedOn_);
    if (rc != SQLITE_OK) {
      failure_.code = rc;
      failure_.during = "opening";
      failure_.systemError = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
      Close();
    }
  }
  if (!stopping && failure_.Written()) {
    if (const int rc = Stage(batch); rc != SQLITE_OK) {
      failure_.code = rc;
      failure_.systemError = sqlite3_system_errno(db_);
    }
  }
  WriteOutcome outcome;
  if (commit && !stopping) outcome = Write(metContents, metStamps);
  lock.lock();
  if (commit) {
    outcome_ = outcome;
    commitAsked_ = false;
    commitDone_ = true;
    done_.notify_all();
  }
  return !stopping_;
}

int CacheWriter::Open() {
  int rc = sqlite3_open_v2(path_.c_str(), &db_,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                           settings_.vfs != nullptr ? settings_.vfs : CacheVfsName());
  if (rc != SQLITE_OK) return rc;
  sqlite3_extended_result_codes(db_, 1);
  waiting_.AttachTo(db_, false);
  // A commit may be lost with the system, the file may not be damaged by
  // that: the journal is synced before the file is written.
  std::string pragmas =
      "PRAGMA synchronous=FULL; PRAGMA temp_store=MEMORY; PRAGMA cache_size=-32768;";
  if (settings_.maxPages > 0) {
    pragmas += " PRAGMA max_page_count=" + std::to_string(settings_.maxPages) + ";";
  }
  if ((rc = Exec(db_, pragmas)) != SQLITE_OK) return rc;
  const std::string staging = std::string("CREATE TABLE temp.fresh_content") + kContentColumns +
                              "; CREATE TABLE temp.fresh_stamp" + kStampColumns + ";";
  // A staging batch that fails is never written, so it needs no undoing.
  if ((rc = Exec(db_, staging + " PRAGMA temp.journal_mode=OFF;")) != SQLITE_OK) return rc;
  for (int many = 0; many < 2 && rc == SQLITE_OK; ++many) {
    const size_t rows = many == 1 ? kRowsAtOnce : 1;
    rc = sqlite3_prepare_v3(db_, StagingInsert("temp.fresh_content", 5, rows).c_str(), -1,
                            SQLITE_PREPARE_PERSISTENT, &stageContent_[many], nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_prepare_v3(db_, StagingInsert("temp.fresh_stamp", 8, rows).c_str(), -1,
                              SQLITE_PREPARE_PERSISTENT, &stageStamp_[many], nullptr);
    }
  }
  return rc;
}

int CacheWriter::Stage(Batch& batch) {
  if (batch.contents.empty() && batch.stamps.empty()) return SQLITE_OK;
  if (const int rc = EmptyStaging(); rc != SQLITE_OK) return rc;
  // In key order each row goes next to the one before it in the table.
  std::sort(batch.contents.begin(), batch.contents.end(),
            [](const ContentRow& a, const ContentRow& b) { return a.digest < b.digest; });
  std::sort(batch.stamps.begin(), batch.stamps.end(), [](const StampRow& a, const StampRow& b) {
    return std::pair(Signed(a.file.device), Signed(a.file.inode)) <
           std::pair(Signed(b.file.device), Signed(b.file.inode));
  });
  // The staging tables are this connection's alone, in memory: no lock on
  // the cache file is taken.
  int rc = Exec(db_, "BEGIN");
  if (rc != SQLITE_OK) return rc;
  rc = StageRows(stageContent_, batch.contents, today_);
  if (rc == SQLITE_OK) rc = StageRows(stageStamp_, batch.stamps, today_);
  if (rc == SQLITE_OK) rc = Exec(db_, "COMMIT");
  if (rc != SQLITE_OK) {
    Exec(db_, "ROLLBACK");
    return rc;
  }
  staged_ += static_cast<int64_t>(batch.contents.size() + batch.stamps.size());
  return SQLITE_OK;
}

int CacheWriter::EmptyStaging() {
  if (!stagedDone_) return SQLITE_OK;
  stagedDone_ = false;
  return Exec(db_, "DELETE FROM temp.fresh_content; DELETE FROM temp.fresh_stamp;");
}

WriteOutcome CacheWriter::Write(const std::vector<DigestBytes>& metContents,
                                const std::vector<FileId>& metStamps) {
  if (!failure_.Written()) return failure_;
  WriteOutcome emptied;
  if ((emptied.code = EmptyStaging()) != SQLITE_OK) return emptied;
  WriteOutcome outcome;
  // Nothing to write: no lock is taken.
  if (staged_ == 0 && metContents.empty() && metStamps.empty() && prunedOn_ >= today_) {
    return outcome;
  }
  int rc = Exec(db_, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) {
    rc = WriteRows(metContents, metStamps);
    if (rc == SQLITE_OK) rc = Exec(db_, "COMMIT");
    if (rc != SQLITE_OK) {
      outcome.systemError = sqlite3_system_errno(db_);
      Exec(db_, "ROLLBACK");
    } else {
      prunedOn_ = today_;
    }
  } else {
    outcome.systemError = sqlite3_system_errno(db_);
  }
  outcome.code = rc;
  // Written or not, what was staged is done with; emptied only when more
  // is staged, so that a command's last commit does not wait for it.
  stagedDone_ = true;
  staged_ = 0;
  return outcome;
}

int CacheWriter::WriteRows(const std::vector<DigestBytes>& metContents,
                           const std::vector<FileId>& metStamps) {
  const int64_t today = today_;
  int rc = SQLITE_OK;
  // Dropped first: the run's own rows are met today, and the tables to scan
  // are smaller.
  int64_t prunedOn = -1;
  if ((rc = QueryPrunedDay(db_, prunedOn)) != SQLITE_OK) return rc;
  if (prunedOn < today) {
    const std::string oldest = std::to_string(today - settings_.keepDays);
    rc = Exec(db_, "DELETE FROM main.content WHERE met<" + oldest +
                       "; DELETE FROM main.stamp WHERE met<" + oldest +
                       "; INSERT OR REPLACE INTO main.state VALUES('pruned'," +
                       std::to_string(today) + ");");
    if (rc != SQLITE_OK) return rc;
  }
  // Whole rows, in key order: into an empty table SQLite copies them as
  // they are and appends.
  rc = Exec(db_,
            "INSERT OR REPLACE INTO main.content SELECT * FROM temp.fresh_content;"
            " INSERT OR REPLACE INTO main.stamp SELECT * FROM temp.fresh_stamp;");
  if (rc != SQLITE_OK) return rc;
  sqlite3_stmt* touch = nullptr;
  rc = sqlite3_prepare_v2(db_, "UPDATE main.content SET met=?1 WHERE digest=?2 AND met<?1", -1,
                          &touch, nullptr);
  for (size_t i = 0; rc == SQLITE_OK && i < metContents.size(); ++i) {
    sqlite3_bind_int64(touch, 1, today);
    sqlite3_bind_blob(touch, 2, metContents[i].data(), 16, SQLITE_STATIC);
    if ((rc = RunToEnd(touch)) == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_finalize(touch);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_prepare_v2(db_,
                          "UPDATE main.stamp SET met=?1 WHERE device=?2 AND inode=?3 AND met<?1",
                          -1, &touch, nullptr);
  for (size_t i = 0; rc == SQLITE_OK && i < metStamps.size(); ++i) {
    sqlite3_bind_int64(touch, 1, today);
    sqlite3_bind_int64(touch, 2, Signed(metStamps[i].device));
    sqlite3_bind_int64(touch, 3, Signed(metStamps[i].inode));
    if ((rc = RunToEnd(touch)) == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_finalize(touch);
  return rc;
}

void CacheWriter::Close() {
  for (sqlite3_stmt*& statement : stageContent_) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  for (sqlite3_stmt*& statement : stageStamp_) {
    sqlite3_finalize(statement);
    statement = nullptr;
  }
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

}  // namespace morvalin
