// Writes what a run learns into the cache file beside the run itself: on a
// connection and a thread of its own it takes rows as the files are read
// into staging tables of its own, in memory (no lock on the file, so
// another instance reads and writes on meanwhile), and at the end moves
// them across in the command's one short transaction.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cache/busy_wait.h"
#include "cache/cache_schema.h"
#include "cache/cache_settings.h"

struct sqlite3;
struct sqlite3_stmt;

namespace morvalin {

// What became of a commit: SQLite's result code (0 when all went in) and
// the system's error number behind it.
struct WriteOutcome {
  int code = 0;
  int systemError = 0;
  const char* during = "writing";
  bool Written() const { return code == 0; }
};

class CacheWriter {
 public:
  // `path` is the cache file, already set up by the run's own connection;
  // `today` the day the run's entries are marked as met on.
  CacheWriter(std::string path, CacheSettings settings, int64_t today);
  // Drops whatever was added and not committed.
  ~CacheWriter();
  CacheWriter(const CacheWriter&) = delete;
  CacheWriter& operator=(const CacheWriter&) = delete;

  void Add(const ContentRow& row);
  void Add(const StampRow& row);
  // Asks for one transaction with every row added so far, the given
  // entries marked as met, and what was not met for keepDays dropped;
  // returns at once. Rows added afterwards go to the next commit.
  void StartCommit(std::vector<DigestBytes> metContents, std::vector<FileId> metStamps);
  // Waits for what StartCommit asked for.
  WriteOutcome FinishCommit();

 private:
  struct Batch {
    std::vector<ContentRow> contents;
    std::vector<StampRow> stamps;
  };

  void Run();
  // One pass of the thread's work; false once it is to end.
  bool Step(std::unique_lock<std::mutex>& lock);
  int Open();
  int Stage(Batch& batch);
  int EmptyStaging();
  WriteOutcome Write(const std::vector<DigestBytes>& metContents,
                     const std::vector<FileId>& metStamps);
  int WriteRows(const std::vector<DigestBytes>& metContents, const std::vector<FileId>& metStamps);
  void Close();

  const std::string path_;
  const CacheSettings settings_;
  const int64_t today_;
  BusyWait waiting_{settings_};

  // Shared with the thread, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Batch pending_;
  bool commitAsked_ = false;
  bool commitDone_ = false;
  bool stopping_ = false;
  std::vector<DigestBytes> metContents_;
  std::vector<FileId> metStamps_;
  WriteOutcome outcome_;

  // The thread's own (or the caller's, when no thread could be had).
  std::thread thread_;
  sqlite3* db_ = nullptr;
  // For one row, and for kRowsAtOnce rows.
  sqlite3_stmt* stageContent_[2] = {};
  sqlite3_stmt* stageStamp_[2] = {};
  // Why nothing can be written this run (open or staging failed).
  WriteOutcome failure_;
  int64_t staged_ = 0;
  // The staging tables hold rows of a commit done.
  bool stagedDone_ = false;
  int64_t prunedOn_ = -1;
};

}  // namespace morvalin
