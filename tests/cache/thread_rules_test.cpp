// The two rules of the cache's threads: a thread with a table of open files
// of its own never calls SQLite, and no lookup is in flight when a commit
// begins. The builds that check them stop where one is broken.
#include "platform/thread_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "cache/cache_database.h"
#include "cache/cache_test_support.h"
#include "cache/file_digests.h"
#include "platform/file_stream.h"
#include "platform/thread_files.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::FixedClock;
using testing::SomeDigest;
using testing::SomeFile;
using testing::TempDir;

FileIdentity OnDevice(uint64_t device, uint64_t inode) {
  FileIdentity file = SomeFile(inode);
  file.device = device;
  return file;
}

// The look's threads take tables of their own: what the held stamps tell
// them they get, and a file on a device whose stamps are not held is left
// to a thread that shares the table (the reader), which finds its digest.
TEST(CacheThreadRules, AThreadWithItsOwnFileTableIsAnsweredFromHeldStampsAlone) {
  TempDir dir;
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    cache.RecordDigest(OnDevice(1, 10), SomeDigest(10));
    cache.RecordDigest(OnDevice(2, 20), SomeDigest(20));
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
  }
  CacheDatabase cache(dir.Path(), FixedClock());
  cache.PreloadStampsOf(1);
  cache.BeginLookups();
  std::optional<std::string> held;
  std::optional<std::string> notHeld;
  std::thread([&] {
    UseOwnFileTable();
    held = cache.FindDigest(OnDevice(1, 10));
    notHeld = cache.FindDigest(OnDevice(2, 20));
  }).join();
  EXPECT_EQ(held, SomeDigest(10));
  EXPECT_EQ(notHeld, std::nullopt);
  EXPECT_EQ(cache.FindDigest(OnDevice(2, 20)), SomeDigest(20));
  EXPECT_TRUE(cache.Usable()) << cache.Problem();
}

class CacheThreadRulesDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kThreadRulesChecked) GTEST_SKIP() << "this build checks no thread rule";
    // The cache runs a thread of its own: the child starts afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(CacheThreadRulesDeathTest, SqliteOnAThreadWithItsOwnFileTableStops) {
  TempDir dir;
  CacheDatabase cache(dir.Path(), FixedClock());
  ASSERT_TRUE(cache.Usable()) << cache.Problem();
  EXPECT_DEATH(std::thread([&] {
                 UseOwnFileTable();
                 cache.FindContent(SomeDigest(1));
               }).join(),
               "Thread rule broken: a thread with a table of open files of its own called SQLite");
  // The same lookup on a thread that shares the table is no fault.
  std::thread([&] { EXPECT_FALSE(cache.FindContent(SomeDigest(1))); }).join();
}

TEST_F(CacheThreadRulesDeathTest, ACommitThatBeginsWhileALookupIsInFlightStops) {
  TempDir dir;
  const std::string path = dir.WriteFile("stone.dds", "content");
  CacheDatabase cache(dir.Path(), FixedClock());
  ASSERT_TRUE(cache.Usable()) << cache.Problem();
  // The file system's trust is asked in the middle of the lookup.
  FileDigests commitsWhileLooking(cache, [&cache](const ReadableFile&) {
    cache.StartCommit();
    return true;
  });
  const TFileStream file(path);
  EXPECT_DEATH(commitsWhileLooking.Find(file),
               "Thread rule broken: StartCommit began while a lookup of the cache was in flight");
  // Once the lookup is over, the commit may begin.
  FileDigests digests(cache, [](const ReadableFile&) { return true; });
  EXPECT_FALSE(digests.Find(file));
  EXPECT_TRUE(cache.Commit()) << cache.Problem();
}

}  // namespace
}  // namespace morvalin
