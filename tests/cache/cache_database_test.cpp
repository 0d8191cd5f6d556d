#include "cache/cache_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cache/cache_schema.h"
#include "cache/cache_test_support.h"
#include "cache/in_child.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::FixedClock;
using testing::kTestNow;
using testing::RunSql;
using testing::SomeDigest;
using testing::SomeFile;
using testing::TempDir;

constexpr int64_t kDayNs = 86'400'000'000'000;

TEST(CacheDatabase, KeepsFactsAndDigestsBetweenRuns) {
  TempDir dir;
  const std::string folder = dir / "cache/morvalin";
  {
    CacheDatabase cache(folder, FixedClock());
    ASSERT_TRUE(cache.Usable()) << cache.Problem();
    EXPECT_FALSE(cache.HoldsFileDigests());
    EXPECT_FALSE(cache.FindContent(SomeDigest(1)));
    cache.RecordContent(SomeDigest(1), {4096, 0x1122334455667788u});
    cache.RecordDigest(SomeFile(7), SomeDigest(1));
    // Nothing is seen before the command's one transaction.
    EXPECT_FALSE(cache.FindDigest(SomeFile(7)));
    EXPECT_TRUE(cache.Commit());
    EXPECT_EQ(cache.Problem(), "");
  }
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "the cache folder is the user's alone";
  ASSERT_EQ(stat((dir / "cache").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  CacheDatabase again(folder, FixedClock());
  EXPECT_TRUE(again.HoldsFileDigests());
  EXPECT_EQ(again.FindContent(SomeDigest(1)), (ContentFacts{4096, 0x1122334455667788u}));
  std::string capitals = SomeDigest(1);
  for (char& c : capitals) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(again.FindContent(capitals), again.FindContent(SomeDigest(1)))
      << "digests in capitals name the same content";
  EXPECT_EQ(again.FindDigest(SomeFile(7)), SomeDigest(1));
  EXPECT_EQ(RunSql(folder + "/cache.sqlite", "PRAGMA journal_mode"), "delete\n")
      << "a write-ahead log's index is shared through a mapping";
  EXPECT_EQ(RunSql(folder + "/cache.sqlite", "PRAGMA user_version"),
            std::to_string(kSchemaVersion) + "\n");
}

// Each of the five values that identify a file's content, changed alone,
// makes the recorded digest not apply.
TEST(CacheDatabase, DigestOnlyForAllFiveValuesEqual) {
  TempDir dir;
  const FileIdentity recorded = SomeFile(7);
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    cache.RecordDigest(recorded, SomeDigest(1));
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
  }
  struct Case {
    const char* changed;
    std::function<void(FileIdentity&)> change;
  };
  const std::vector<Case> cases = {
      {"device", [](FileIdentity& f) { f.device += 1; }},
      {"inode", [](FileIdentity& f) { f.inode += 1; }},
      {"size", [](FileIdentity& f) { f.size += 1; }},
      {"modification time", [](FileIdentity& f) { f.modifiedNs += 1; }},
      {"status-change time", [](FileIdentity& f) { f.statusChangedNs += 1; }},
  };
  CacheDatabase cache(dir.Path(), FixedClock());
  EXPECT_EQ(cache.FindDigest(recorded), SomeDigest(1));
  for (const Case& c : cases) {
    FileIdentity file = recorded;
    c.change(file);
    EXPECT_FALSE(cache.FindDigest(file)) << c.changed;
  }
}

// A file whose status changed less than two seconds before its digest was
// taken may change again within its timestamps' resolution and look the
// same: its digest is not kept.
TEST(CacheDatabase, RacyFileIsNotKept) {
  TempDir dir;
  FileIdentity fresh = SomeFile(8);
  fresh.statusChangedNs = kTestNow - CacheDatabase::kRacyNs + 1;
  FileIdentity settled = SomeFile(9);
  settled.statusChangedNs = kTestNow - CacheDatabase::kRacyNs;
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    cache.RecordDigest(fresh, SomeDigest(1));
    cache.RecordDigest(settled, SomeDigest(2));
    ASSERT_TRUE(cache.Commit());
  }
  CacheDatabase cache(dir.Path(), FixedClock());
  EXPECT_FALSE(cache.FindDigest(fresh));
  EXPECT_EQ(cache.FindDigest(settled), SomeDigest(2));
}

// A file read again replaces what was kept for its device and inode, so a
// file rewritten many times holds one entry.
TEST(CacheDatabase, OneEntryPerFile) {
  TempDir dir;
  FileIdentity file = SomeFile(7);
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    cache.RecordDigest(file, SomeDigest(1));
    ASSERT_TRUE(cache.Commit());
  }
  file.statusChangedNs += 1000;
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    cache.RecordDigest(file, SomeDigest(2));
    ASSERT_TRUE(cache.Commit());
  }
  CacheDatabase cache(dir.Path(), FixedClock());
  EXPECT_EQ(cache.FindDigest(file), SomeDigest(2));
  EXPECT_EQ(RunSql(dir / "cache.sqlite", "SELECT count(*) FROM stamp"), "1\n");
}

// Entries not met for 60 days go; meeting one keeps it.
TEST(CacheDatabase, DropsWhatWasNotMetForSixtyDays) {
  TempDir dir;
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    cache.RecordContent(SomeDigest(1), {1, 1});
    cache.RecordContent(SomeDigest(2), {2, 2});
    cache.RecordDigest(SomeFile(1), SomeDigest(1));
    cache.RecordDigest(SomeFile(2), SomeDigest(2));
    ASSERT_TRUE(cache.Commit());
  }
  {
    CacheDatabase cache(dir.Path(), FixedClock(kTestNow + 30 * kDayNs));
    EXPECT_TRUE(cache.FindContent(SomeDigest(1)));
    EXPECT_TRUE(cache.FindDigest(SomeFile(1)));
    ASSERT_TRUE(cache.Commit());
  }
  CacheDatabase cache(dir.Path(), FixedClock(kTestNow + 61 * kDayNs));
  EXPECT_TRUE(cache.Commit());
  EXPECT_TRUE(cache.FindContent(SomeDigest(1)));
  EXPECT_TRUE(cache.FindDigest(SomeFile(1)));
  EXPECT_FALSE(cache.FindContent(SomeDigest(2)));
  EXPECT_FALSE(cache.FindDigest(SomeFile(2)));
}

// The reading threads look up the stamps of a device at once, without a
// lock: each finds what was recorded, and what they met is kept from being
// dropped as surely as when one thread looks.
TEST(CacheDatabase, LookupsFromManyThreadsAtOnce) {
  TempDir dir;
  constexpr uint64_t kFiles = 2000;
  constexpr int kThreads = 8;
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    for (uint64_t n = 0; n < kFiles; ++n) cache.RecordDigest(SomeFile(n), SomeDigest(n));
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
  }
  {
    // Every thread looks up the files of its share, the even ones only:
    // the odd ones are not met.
    CacheDatabase cache(dir.Path(), FixedClock(kTestNow + 30 * kDayNs));
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&cache, &wrong, t] {
        for (uint64_t n = static_cast<uint64_t>(t) * 2; n < kFiles; n += 2 * kThreads) {
          if (cache.FindDigest(SomeFile(n)) != SomeDigest(n)) ++wrong[static_cast<size_t>(t)];
          FileIdentity changed = SomeFile(n);
          changed.size += 1;
          if (cache.FindDigest(changed)) ++wrong[static_cast<size_t>(t)];
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << t;
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
  }
  CacheDatabase cache(dir.Path(), FixedClock(kTestNow + 61 * kDayNs));
  EXPECT_TRUE(cache.Commit());
  int kept = 0;
  for (uint64_t n = 0; n < kFiles; ++n) {
    const bool found = cache.FindDigest(SomeFile(n)).has_value();
    EXPECT_EQ(found, n % 2 == 0) << n;
    kept += found ? 1 : 0;
  }
  EXPECT_EQ(kept, static_cast<int>(kFiles / 2));
}

// A device's stamps read ahead in parts, on connections of their own, are
// found as one read would find them: at each part's edges, past the
// signed range of inode numbers, and those met kept from being dropped.
TEST(CacheDatabase, StampsReadAheadInPartsAreFoundAndKept) {
  TempDir dir;
  std::vector<uint64_t> inodes;
  for (uint64_t n = 0; n < 3000; ++n) inodes.push_back(n * 7919 + 1);
  for (const uint64_t high : {uint64_t{1} << 62, (uint64_t{1} << 63) + 5, ~uint64_t{0} - 1})
    inodes.push_back(high);
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    for (const uint64_t inode : inodes) cache.RecordDigest(SomeFile(inode), SomeDigest(inode));
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
  }
  {
    CacheDatabase cache(dir.Path(), FixedClock(kTestNow + 30 * kDayNs));
    ASSERT_TRUE(cache.HoldsFileDigests());
    cache.PreloadStampsOf(SomeFile(1).device);
    int wrong = 0;
    for (const uint64_t inode : inodes) {
      // Every other one is met; none with a value changed is found.
      if (inode % 2 == 1 && cache.FindDigest(SomeFile(inode)) != SomeDigest(inode)) ++wrong;
      if (cache.FindDigest(SomeFile(inode, 1)).has_value()) ++wrong;
    }
    for (const uint64_t absent : {uint64_t{0}, uint64_t{2}, (uint64_t{1} << 63), ~uint64_t{0}})
      if (cache.FindDigest(SomeFile(absent)).has_value()) ++wrong;
    EXPECT_EQ(wrong, 0);
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
  }
  CacheDatabase cache(dir.Path(), FixedClock(kTestNow + 61 * kDayNs));
  EXPECT_TRUE(cache.Commit());
  for (const uint64_t inode : inodes)
    EXPECT_EQ(cache.FindDigest(SomeFile(inode)).has_value(), inode % 2 == 1) << inode;
}

// SQLite checks its pages, not the bytes inside a row: a digest changed in
// place must not come back as the file's digest.
TEST(CacheDatabase, ChangedRowCountsAsDamage) {
  TempDir dir;
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    cache.RecordDigest(SomeFile(7), SomeDigest(1));
    cache.RecordContent(SomeDigest(1), {10, 20});
    ASSERT_TRUE(cache.Commit());
  }
  RunSql(dir / "cache.sqlite", "UPDATE stamp SET digest=zeroblob(16)");
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    EXPECT_FALSE(cache.FindDigest(SomeFile(7)));
    EXPECT_FALSE(cache.Usable());
    EXPECT_NE(cache.Problem().find("damaged"), std::string::npos) << cache.Problem();
    EXPECT_FALSE(cache.FindContent(SomeDigest(1))) << "nothing is taken from a damaged cache";
  }
  CacheDatabase fresh(dir.Path(), FixedClock());
  EXPECT_TRUE(fresh.Usable()) << fresh.Problem();
  EXPECT_FALSE(fresh.FindContent(SomeDigest(1))) << "a damaged file is set aside";
  EXPECT_TRUE(std::filesystem::exists(dir / "cache.sqlite.damaged"));
}

// Two instances writing at once: each one's transaction goes in whole, and
// the file stays sound.
TEST(CacheDatabase, TwoProcessesAtOnce) {
  TempDir dir;
  constexpr int kRounds = 20;
  constexpr int kPerRound = 500;
  const auto writer = [&](uint64_t base) {
    return [&dir, base] {
      std::string problems;
      for (int round = 0; round < kRounds; ++round) {
        CacheDatabase cache(dir.Path(), FixedClock());
        for (int i = 0; i < kPerRound; ++i) {
          const uint64_t n = base + static_cast<uint64_t>(round * kPerRound + i);
          cache.RecordDigest(SomeFile(n), SomeDigest(n));
          cache.RecordContent(SomeDigest(n), {n, n});
          cache.FindDigest(SomeFile(n - 1));
        }
        if (!cache.Commit()) problems += cache.Problem() + "\n";
      }
      return problems;
    };
  };
  testing::ChildHolding first([&](const auto&) { return writer(1'000'000)(); });
  testing::ChildHolding second([&](const auto&) { return writer(2'000'000)(); });
  EXPECT_EQ(first.Finish(), "");
  EXPECT_EQ(second.Finish(), "");
  EXPECT_EQ(RunSql(dir / "cache.sqlite", "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(RunSql(dir / "cache.sqlite", "SELECT count(*) FROM stamp"),
            std::to_string(2 * kRounds * kPerRound) + "\n");
  CacheDatabase cache(dir.Path(), FixedClock());
  for (uint64_t n : {1'000'000u, 1'009'999u, 2'000'000u, 2'009'999u}) {
    EXPECT_EQ(cache.FindDigest(SomeFile(n)), SomeDigest(n));
    EXPECT_EQ(cache.FindContent(SomeDigest(n)), (ContentFacts{n, n}));
  }
}

}  // namespace
}  // namespace morvalin
