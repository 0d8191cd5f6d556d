// What a run leaves beside the cache file, and what another instance or an
// interruption meanwhile can do to it.
#include "cache/cache_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cache/cache_database.h"
#include "cache/cache_test_support.h"
#include "cache/fault_vfs.h"
#include "cache/in_child.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::FixedClock;
using testing::RunSql;
using testing::SomeDigest;
using testing::SomeFile;
using testing::TempDir;

// Enough entries that their transaction is worth copying across.
constexpr uint64_t kRunEntries = 3000;

void Record(CacheDatabase& cache, uint64_t first, uint64_t count) {
  for (uint64_t n = first; n < first + count; ++n) {
    cache.RecordDigest(SomeFile(n), SomeDigest(n));
    cache.RecordContent(SomeDigest(n), {n, n});
  }
}

// How many of the entries first .. first+count-1 are found, each right;
// -1 when one is wrong.
int64_t FoundOf(CacheDatabase& cache, uint64_t first, uint64_t count) {
  int64_t found = 0;
  for (uint64_t n = first; n < first + count; ++n) {
    const std::optional<std::string> digest = cache.FindDigest(SomeFile(n));
    const std::optional<ContentFacts> facts = cache.FindContent(SomeDigest(n));
    if ((digest && *digest != SomeDigest(n)) || (facts && *facts != ContentFacts{n, n})) {
      return -1;
    }
    found += digest && facts ? 1 : 0;
  }
  return found;
}

// Whether a file named after the cache file with `suffix` is there.
bool Beside(const TempDir& dir, const char* suffix) {
  return fs::exists(dir.Path() + "/cache.sqlite" + suffix);
}

std::string IntegrityOf(const TempDir& dir) {
  std::string result = RunSql(dir / "cache.sqlite", "PRAGMA integrity_check", SQLITE_OPEN_READONLY);
  if (!result.empty()) result.pop_back();  // the line's end
  return result;
}

// Run after run adding entries: the journal is gone after each, no log and
// no shared index are ever made, and every entry is kept.
TEST(CacheJournal, RunsLeaveOnlyTheFile) {
  TempDir dir;
  constexpr int kRuns = 4;
  for (int run = 0; run < kRuns; ++run) {
    CacheDatabase cache(dir.Path(), FixedClock());
    Record(cache, 1 + static_cast<uint64_t>(run) * kRunEntries, kRunEntries);
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      EXPECT_FALSE(Beside(dir, suffix)) << suffix << " after run " << run + 1;
    }
  }
  CacheDatabase cache(dir.Path(), FixedClock());
  EXPECT_EQ(FoundOf(cache, 1, kRuns * kRunEntries), static_cast<int64_t>(kRuns * kRunEntries));
  EXPECT_EQ(IntegrityOf(dir), "ok");
}

// A cache an earlier version left in write-ahead mode, its last run still in
// the log: taken out of it on opening, with nothing lost.
TEST(CacheJournal, AFileLeftInWriteAheadModeIsTakenOutOfIt) {
  TempDir dir;
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    Record(cache, 1, kRunEntries);
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "cache.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL; DELETE FROM stamp WHERE inode=1;"
                         " DELETE FROM content WHERE size=1;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_TRUE(Beside(dir, "-wal"));
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    EXPECT_TRUE(cache.Usable()) << cache.Problem();
    EXPECT_EQ(cache.Problem(), "");
    EXPECT_EQ(FoundOf(cache, 1, 1), 0) << "what the log held is read";
    EXPECT_EQ(FoundOf(cache, 2, kRunEntries - 1), static_cast<int64_t>(kRunEntries - 1));
    Record(cache, 1, 1);
    EXPECT_TRUE(cache.Commit()) << cache.Problem();
  }
  EXPECT_FALSE(Beside(dir, "-wal"));
  EXPECT_FALSE(Beside(dir, "-shm"));
  EXPECT_EQ(RunSql(dir / "cache.sqlite", "PRAGMA journal_mode"), "delete\n");
  CacheDatabase cache(dir.Path(), FixedClock());
  EXPECT_EQ(FoundOf(cache, 1, kRunEntries), static_cast<int64_t>(kRunEntries));
}

// While one instance reads (its entries staged, not yet written), another
// one's commit waits no longer than its timeout and gives up, saying so;
// the first then commits, and nothing found is wrong. Two instances share
// the file through its locks; the one that reads holds off the other's
// writing (the price of keeping no shared memory).
TEST(CacheJournal, AnotherInstanceWaitsForAReaderOnlyUntilItsTimeout) {
  TempDir dir;
  CacheSettings impatient = FixedClock();
  impatient.busyTimeout = std::chrono::milliseconds(200);
  {
    CacheDatabase cache(dir.Path(), impatient);
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
  }
  testing::ChildHolding reading([&](const std::function<void()>& readyThenWait) {
    CacheDatabase cache(dir.Path(), impatient);
    Record(cache, 1, kRunEntries);
    FoundOf(cache, 1, 10);
    readyThenWait();
    return cache.Commit() ? std::string("written") : cache.Problem();
  });
  ASSERT_TRUE(reading.WaitReady());
  {
    CacheDatabase cache(dir.Path(), impatient);
    Record(cache, 100'000, kRunEntries);
    EXPECT_FALSE(cache.Commit());
    EXPECT_NE(cache.Problem().find("is in use by another program"), std::string::npos)
        << cache.Problem();
  }
  EXPECT_EQ(reading.Finish(), "written");
  CacheDatabase cache(dir.Path(), FixedClock());
  EXPECT_EQ(FoundOf(cache, 1, kRunEntries), static_cast<int64_t>(kRunEntries));
  EXPECT_EQ(FoundOf(cache, 100'000, kRunEntries), 0);
}

// A run that ends without closing the cache (killed, or the system going
// down in the middle of writing the file): the cache stays usable, what
// earlier runs wrote stays, and the interrupted run's entries are there in
// full or not at all.
TEST(CacheJournal, InterruptedRunLeavesAUsableCache) {
  enum class When { Reading, AfterCommit, WritingTheFile };
  struct Case {
    const char* what;
    When when;
  };
  const std::vector<Case> cases = {
      {"killed while reading files", When::Reading},
      {"killed after its commit, before closing", When::AfterCommit},
      {"killed half-way through writing the file", When::WritingTheFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    {
      CacheDatabase cache(dir.Path(), FixedClock());
      Record(cache, 1, kRunEntries);
      ASSERT_TRUE(cache.Commit()) << cache.Problem();
    }
    const std::optional<std::string> died = testing::RunInChild([&] {
      testing::FaultVfs vfs;
      CacheSettings settings = FixedClock();
      settings.vfs = vfs.Name();
      // The journal is written and synced before the file's first page.
      if (c.when == When::WritingTheFile) {
        vfs.Before(
            testing::FaultVfs::Call::Write, 3, [] { raise(SIGKILL); },
            testing::FaultVfs::kMainFile);
      }
      CacheDatabase cache(dir.Path(), settings);
      Record(cache, 100'000, kRunEntries);
      if (c.when != When::Reading && !cache.Commit()) return cache.Problem();
      if (c.when == When::WritingTheFile) return std::string("not killed while writing");
      raise(SIGKILL);
      return std::string("not killed");
    });
    EXPECT_FALSE(died) << *died;
    EXPECT_EQ(Beside(dir, "-journal"), c.when == When::WritingTheFile)
        << "a journal is left only by a commit cut short";
    CacheDatabase cache(dir.Path(), FixedClock());
    EXPECT_TRUE(cache.Usable()) << cache.Problem();
    EXPECT_EQ(FoundOf(cache, 1, kRunEntries), static_cast<int64_t>(kRunEntries));
    const int64_t interrupted = FoundOf(cache, 100'000, kRunEntries);
    if (c.when == When::AfterCommit) {
      EXPECT_EQ(interrupted, static_cast<int64_t>(kRunEntries));
    } else {
      EXPECT_EQ(interrupted, 0) << "a transaction is kept whole or not at all";
    }
    EXPECT_EQ(cache.Problem(), "");
    Record(cache, 200'000, 10);
    EXPECT_TRUE(cache.Commit()) << cache.Problem();
    EXPECT_EQ(IntegrityOf(dir), "ok");
  }
}

}  // namespace
}  // namespace morvalin
