// What a run leaves in the cache's write-ahead log, and what another
// instance or an interruption meanwhile can do to it.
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

uintmax_t LogSize(const TempDir& dir) {
  std::error_code missing;
  const uintmax_t size = fs::file_size(dir / "cache.sqlite-wal", missing);
  return missing ? 0 : size;
}

std::string IntegrityOf(const TempDir& dir) {
  std::string result = RunSql(dir / "cache.sqlite", "PRAGMA integrity_check", SQLITE_OPEN_READONLY);
  if (!result.empty()) result.pop_back();  // the line's end
  return result;
}

// A run does not wait at its end for its log to be copied into the file:
// the next run finds the entries all the same, copies them across beside
// its own work, and when it has nothing to write cuts the log to nothing.
TEST(CacheLog, NextRunUsesWhatARunLeftInTheLog) {
  TempDir dir;
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    Record(cache, 1, kRunEntries);
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
  }
  EXPECT_GT(LogSize(dir), 100'000u) << "the run's transaction stays in the log";
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    EXPECT_EQ(FoundOf(cache, 1, kRunEntries), static_cast<int64_t>(kRunEntries));
    EXPECT_TRUE(cache.Commit()) << cache.Problem();
    EXPECT_EQ(cache.Problem(), "");
  }
  EXPECT_EQ(LogSize(dir), 0u) << "copied across, the log is cut";
  EXPECT_EQ(IntegrityOf(dir), "ok");
  CacheDatabase cache(dir.Path(), FixedClock());
  EXPECT_EQ(FoundOf(cache, 1, kRunEntries), static_cast<int64_t>(kRunEntries));
}

// Run after run adding entries: each run's writer copies the last run's
// log across, and its own transaction starts the log over, so the log does
// not grow with the runs.
TEST(CacheLog, StaysBoundedOverManyRuns) {
  TempDir dir;
  constexpr int kRuns = 8;
  std::vector<uintmax_t> sizes;
  for (int run = 0; run < kRuns; ++run) {
    CacheDatabase cache(dir.Path(), FixedClock());
    Record(cache, 1 + static_cast<uint64_t>(run) * kRunEntries, kRunEntries);
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
    sizes.push_back(LogSize(dir));
  }
  for (int run = 1; run < kRuns; ++run) {
    EXPECT_LT(sizes[static_cast<size_t>(run)], 2 * sizes[0]) << "after run " << run + 1;
  }
  CacheDatabase cache(dir.Path(), FixedClock());
  EXPECT_EQ(FoundOf(cache, 1, kRuns * kRunEntries), static_cast<int64_t>(kRuns * kRunEntries));
}

// While one instance reads files (its entries staged, not yet written),
// another one commits at once: staging takes no lock on the file. Then the
// first commits too, and both runs' entries are kept.
TEST(CacheLog, AnotherInstanceCommitsWhileOneIsStillReading) {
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
    EXPECT_TRUE(cache.Commit()) << cache.Problem();
  }
  EXPECT_EQ(reading.Finish(), "written");
  CacheDatabase cache(dir.Path(), FixedClock());
  EXPECT_EQ(FoundOf(cache, 1, kRunEntries), static_cast<int64_t>(kRunEntries));
  EXPECT_EQ(FoundOf(cache, 100'000, kRunEntries), static_cast<int64_t>(kRunEntries));
}

// A run that ends without closing the cache (killed, or the system going
// down): the cache stays usable, what earlier runs wrote stays, and the
// interrupted run's entries are there in full or not at all.
TEST(CacheLog, InterruptedRunLeavesAUsableCache) {
  struct Case {
    const char* when;
    bool commits;          // the interrupted run's transaction went in
    int64_t logCutAtHalf;  // the log is then cut to half its length
  };
  const std::vector<Case> cases = {
      {"killed while reading files", false, 0},
      {"killed after its commit, before closing", true, 0},
      {"power lost while the log was written", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    TempDir dir;
    {
      // The earlier run, copied across by a run that wrote nothing.
      CacheDatabase cache(dir.Path(), FixedClock());
      Record(cache, 1, kRunEntries);
      ASSERT_TRUE(cache.Commit()) << cache.Problem();
    }
    {
      CacheDatabase cache(dir.Path(), FixedClock());
      ASSERT_TRUE(cache.Commit()) << cache.Problem();
    }
    ASSERT_EQ(LogSize(dir), 0u);
    const std::optional<std::string> died = testing::RunInChild([&] {
      CacheDatabase cache(dir.Path(), FixedClock());
      Record(cache, 100'000, kRunEntries);
      if (c.commits && !cache.Commit()) return cache.Problem();
      raise(SIGKILL);
      return std::string("not killed");
    });
    EXPECT_FALSE(died) << *died;
    if (c.logCutAtHalf != 0) fs::resize_file(dir / "cache.sqlite-wal", LogSize(dir) / 2);
    CacheDatabase cache(dir.Path(), FixedClock());
    EXPECT_TRUE(cache.Usable()) << cache.Problem();
    EXPECT_EQ(FoundOf(cache, 1, kRunEntries), static_cast<int64_t>(kRunEntries));
    const int64_t interrupted = FoundOf(cache, 100'000, kRunEntries);
    if (c.commits && c.logCutAtHalf == 0) {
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
