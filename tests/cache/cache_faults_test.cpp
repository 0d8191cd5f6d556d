// A cache that cannot be used never stops a command: it knows nothing,
// keeps nothing and says why.
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "cache/cache_database.h"
#include "cache/cache_schema.h"
#include "cache/cache_test_support.h"
#include "cache/fault_vfs.h"
#include "cache/in_child.h"
#include "support/as_nobody.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::FixedClock;
using testing::SomeDigest;
using testing::SomeFile;
using testing::TempDir;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A cache holding `count` digests, committed, and all of it in the file
// itself (a run leaves its last transaction in the log; a later one copies
// it across), so that damage done to the file is damage to what it holds.
void FillCache(const std::string& folder, int count, bool leaveLog = false) {
  {
    CacheDatabase cache(folder, FixedClock());
    for (int i = 0; i < count; ++i) {
      cache.RecordDigest(SomeFile(static_cast<uint64_t>(i)), SomeDigest(static_cast<uint64_t>(i)));
      cache.RecordContent(SomeDigest(static_cast<uint64_t>(i)), {static_cast<uint64_t>(i), 1});
    }
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
  }
  if (leaveLog) return;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder + "/cache.sqlite").c_str(), &db), SQLITE_OK);
  // Closing the last connection that read the file copies the log across.
  EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM stamp", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  ASSERT_FALSE(fs::exists(folder + "/cache.sqlite-wal"));
}

// Damaged files of several kinds: each is set aside, a new cache starts at
// once, and nothing wrong comes out of the old one.
TEST(CacheFaults, DamagedFileIsSetAsideAndStartedAfresh) {
  struct Case {
    const char* what;
    std::function<void(const std::string& file)> damage;
  };
  const std::vector<Case> cases = {
      {"not a database",
       [](const std::string& file) { std::ofstream(file, std::ios::trunc) << "HashList\r\n"; }},
      {"header overwritten",
       [](const std::string& file) {
         std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
         out.write("garbage garbage garbage garbage ", 32);
       }},
      {"a stranger's database",
       [](const std::string& file) {
         fs::remove(file);
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE notes(text)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FillCache(dir.Path(), 10);
    c.damage(dir / "cache.sqlite");
    {
      CacheDatabase cache(dir.Path(), FixedClock());
      EXPECT_TRUE(Contains(cache.Problem(), "damaged")) << cache.Problem();
      EXPECT_TRUE(Contains(cache.Problem(), "set aside")) << cache.Problem();
      EXPECT_TRUE(cache.Usable()) << "a new cache is started at once";
      EXPECT_FALSE(cache.FindDigest(SomeFile(3)));
      cache.RecordDigest(SomeFile(3), SomeDigest(3));
      EXPECT_TRUE(cache.Commit());
    }
    EXPECT_TRUE(fs::exists(dir / "cache.sqlite.damaged"));
    CacheDatabase cache(dir.Path(), FixedClock());
    EXPECT_EQ(cache.Problem(), "");
    EXPECT_EQ(cache.FindDigest(SomeFile(3)), SomeDigest(3));
  }
}

// A damaged file that cannot be renamed is not said to be set aside, and
// is not opened again and again.
TEST(CacheFaults, DamagedFileThatCannotBeSetAsideSaysSo) {
  TempDir dir;
  FillCache(dir.Path(), 10);
  std::ofstream(dir / "cache.sqlite", std::ios::trunc) << "HashList\r\n";
  // A folder that is not empty cannot be renamed over.
  fs::create_directories(dir / "cache.sqlite.damaged/in");
  CacheDatabase cache(dir.Path(), FixedClock());
  EXPECT_FALSE(cache.Usable());
  EXPECT_TRUE(Contains(cache.Problem(), "damaged; it could not be set aside as "))
      << cache.Problem();
  EXPECT_FALSE(Contains(cache.Problem(), "new one started")) << cache.Problem();
  EXPECT_EQ(cache.Problem().find("set aside"), cache.Problem().rfind("set aside"))
      << "said once: " << cache.Problem();
  EXPECT_FALSE(cache.FindDigest(SomeFile(3)));
}

// A file cut short: whatever is still found is right, and the damage, once
// met, sets the file aside.
TEST(CacheFaults, TruncatedFile) {
  TempDir dir;
  constexpr int kCount = 20000;
  FillCache(dir.Path(), kCount);
  const std::string file = dir / "cache.sqlite";
  fs::resize_file(file, fs::file_size(file) / 2);
  bool metDamage = false;
  {
    CacheDatabase cache(dir.Path(), FixedClock());
    for (int i = 0; i < kCount; i += 97) {
      const std::optional<std::string> digest =
          cache.FindDigest(SomeFile(static_cast<uint64_t>(i)));
      if (digest) {
        EXPECT_EQ(*digest, SomeDigest(static_cast<uint64_t>(i)));
      }
      const std::optional<ContentFacts> facts =
          cache.FindContent(SomeDigest(static_cast<uint64_t>(i)));
      if (facts) {
        EXPECT_EQ(facts->size, static_cast<uint64_t>(i));
      }
    }
    metDamage = Contains(cache.Problem(), "damaged");
    EXPECT_TRUE(metDamage) << "half the file cannot read as whole: " << cache.Problem();
    cache.Commit();
  }
  EXPECT_TRUE(fs::exists(dir / "cache.sqlite.damaged"));
  CacheDatabase cache(dir.Path(), FixedClock());
  EXPECT_EQ(cache.Problem(), "");
  EXPECT_TRUE(cache.Usable());
  EXPECT_FALSE(cache.FindDigest(SomeFile(0)));
}

TEST(CacheFaults, NewerVersionIsLeftAlone) {
  TempDir dir;
  FillCache(dir.Path(), 1);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "cache.sqlite").c_str(), &db), SQLITE_OK);
  const std::string newer = "PRAGMA user_version=" + std::to_string(kSchemaVersion + 1);
  sqlite3_exec(db, newer.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  CacheDatabase cache(dir.Path(), FixedClock());
  EXPECT_FALSE(cache.Usable());
  EXPECT_TRUE(Contains(cache.Problem(), "newer version")) << cache.Problem();
  EXPECT_FALSE(cache.FindDigest(SomeFile(0)));
  EXPECT_FALSE(cache.Commit());
  EXPECT_FALSE(fs::exists(dir / "cache.sqlite.damaged"));
}

// Another instance in the middle of writing: lookups still work (the log
// lets readers on), our own writes wait a while and then are given up.
TEST(CacheFaults, LockedByAnotherWriter) {
  TempDir dir;
  FillCache(dir.Path(), 10);
  testing::ChildHolding other([&](const std::function<void()>& readyThenWait) {
    sqlite3* db = nullptr;
    sqlite3_open((dir / "cache.sqlite").c_str(), &db);
    const int rc =
        sqlite3_exec(db, "BEGIN IMMEDIATE; DELETE FROM state;", nullptr, nullptr, nullptr);
    readyThenWait();
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? std::string("held") : std::string(sqlite3_errstr(rc));
  });
  ASSERT_TRUE(other.WaitReady());
  CacheSettings settings = FixedClock();
  settings.busyTimeout = std::chrono::milliseconds(200);
  CacheDatabase cache(dir.Path(), settings);
  EXPECT_EQ(cache.FindDigest(SomeFile(3)), SomeDigest(3)) << cache.Problem();
  cache.RecordDigest(SomeFile(100), SomeDigest(100));
  EXPECT_FALSE(cache.Commit());
  EXPECT_TRUE(Contains(cache.Problem(), "in use by another program")) << cache.Problem();
  EXPECT_EQ(other.Finish(), "held");
}

// Another instance holding the file for itself alone: nothing can be read.
TEST(CacheFaults, LockedExclusively) {
  TempDir dir;
  FillCache(dir.Path(), 10);
  testing::ChildHolding other([&](const std::function<void()>& readyThenWait) {
    sqlite3* db = nullptr;
    sqlite3_open((dir / "cache.sqlite").c_str(), &db);
    const int rc = sqlite3_exec(db,
                                "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                                " DELETE FROM state; COMMIT;",
                                nullptr, nullptr, nullptr);
    readyThenWait();
    sqlite3_close(db);
    return rc == SQLITE_OK ? std::string("held") : std::string(sqlite3_errstr(rc));
  });
  ASSERT_TRUE(other.WaitReady());
  CacheSettings settings = FixedClock();
  settings.busyTimeout = std::chrono::milliseconds(200);
  CacheDatabase cache(dir.Path(), settings);
  EXPECT_FALSE(cache.FindDigest(SomeFile(3)));
  EXPECT_FALSE(cache.Usable());
  EXPECT_TRUE(Contains(cache.Problem(), "in use by another program")) << cache.Problem();
  EXPECT_FALSE(cache.Commit());
  EXPECT_EQ(other.Finish(), "held");
  EXPECT_FALSE(fs::exists(dir / "cache.sqlite.damaged")) << "a locked cache is not damaged";
}

// Hands `folder` and what it holds to user 65534 (when running as root),
// as that user's own cache folder.
void GiveToNobody(const std::string& folder) {
  testing::OpenToOthers(folder);
  if (geteuid() != 0) return;
  ASSERT_EQ(chown(folder.c_str(), testing::kNobody, testing::kNobody), 0);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    ASSERT_EQ(lchown(entry.path().c_str(), testing::kNobody, testing::kNobody), 0);
  }
}

// A cache its user may not write (root writes anything, so as an ordinary
// user): no exception, nothing kept, the reason told.
TEST(CacheFaults, ReadOnlyCache) {
  TempDir dir;
  const std::string folder = dir.MakeDir("cache");
  FillCache(folder, 10);
  GiveToNobody(folder);
  fs::permissions(folder + "/cache.sqlite", fs::perms::owner_read | fs::perms::others_read);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  const std::optional<std::string> result = testing::RunAsNobody([&] {
    CacheDatabase cache(folder, FixedClock());
    const std::optional<std::string> digest = cache.FindDigest(SomeFile(3));
    if (digest && *digest != SomeDigest(3)) return std::string("wrong digest");
    cache.RecordDigest(SomeFile(100), SomeDigest(100));
    const bool written = cache.Commit();
    return std::string(written ? "written" : "not written") + ": " + cache.Problem();
  });
  ASSERT_TRUE(result);
  EXPECT_TRUE(Contains(*result, "not written: the cache")) << *result;
  EXPECT_TRUE(Contains(*result, "read-only") || Contains(*result, "unable to open")) << *result;
  const std::string file = folder + "/cache.sqlite";
  EXPECT_EQ(
      testing::RunSql(file, "SELECT count(*) FROM stamp WHERE inode=100", SQLITE_OPEN_READONLY),
      "0\n");
  EXPECT_EQ(testing::RunSql(file, "SELECT count(*) FROM stamp", SQLITE_OPEN_READONLY), "10\n")
      << "the cache is left as it was";
}

// Root given another user's cache folder (sudo -E keeps HOME): the folder
// is not used, nothing of root's is left in it or made in that user's
// folders, and the user's own runs go on using it.
TEST(CacheFaults, AnotherUsersCacheFolderIsLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act in another user's folder";
  TempDir dir;
  const std::string home = dir.MakeDir("home");
  const std::string folder = dir.MakeDir("home/.cache/morvalin");
  FillCache(folder, 10);
  GiveToNobody(folder);
  ASSERT_EQ(chown((home + "/.cache").c_str(), testing::kNobody, testing::kNobody), 0);
  ASSERT_EQ(chown(home.c_str(), testing::kNobody, testing::kNobody), 0);
  {
    CacheDatabase cache(folder, FixedClock());
    EXPECT_FALSE(cache.Usable());
    EXPECT_EQ(cache.Problem(), "the cache folder \"" + folder +
                                   "\" belongs to user 65534, not to the user running (user 0)");
    cache.RecordDigest(SomeFile(100), SomeDigest(100));
    EXPECT_FALSE(cache.Commit());
  }
  {
    // No folder is made for root in the user's home either.
    CacheDatabase cache(home + "/.cache/other/morvalin", FixedClock());
    EXPECT_EQ(
        cache.Problem(),
        "the folder \"" + home + "/.cache\" belongs to user 65534: no cache folder is made in it");
    EXPECT_FALSE(fs::exists(home + "/.cache/other"));
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    struct stat info {};
    ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, testing::kNobody) << entry.path();
  }
  const std::optional<std::string> result = testing::RunAsNobody([&] {
    CacheDatabase cache(folder, FixedClock());
    if (cache.FindDigest(SomeFile(3)) != SomeDigest(3)) return "not found: " + cache.Problem();
    cache.RecordDigest(SomeFile(100), SomeDigest(100));
    return std::string(cache.Commit() ? "written" : "not written: ") + cache.Problem();
  });
  EXPECT_EQ(result, "written");
}

// A cache folder, or a folder on the way to it, that is a link is not used,
// and the reason says what it is.
TEST(CacheFaults, LinkedCacheFolderIsRefusedSayingWhatItIs) {
  TempDir dir;
  const std::string elsewhere = dir.MakeDir("elsewhere");
  fs::create_directories(dir / "cache");
  fs::create_directory_symlink(elsewhere, dir / "cache/morvalin");
  fs::create_directory_symlink(dir / "cache", dir / "linked");
  for (const std::string& folder : {dir / "cache/morvalin", dir / "linked/morvalin"}) {
    SCOPED_TRACE(folder);
    CacheDatabase cache(folder, FixedClock());
    EXPECT_FALSE(cache.Usable());
    EXPECT_TRUE(Contains(cache.Problem(), "\" is a link to \"")) << cache.Problem();
    EXPECT_FALSE(Contains(cache.Problem(), "No such file")) << cache.Problem();
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// A link planted under the cache's name is not followed: what it leads to
// stays as it was.
TEST(CacheFaults, LinkInPlaceOfTheFileIsNotFollowed) {
  TempDir dir;
  const std::string elsewhere = dir.WriteFile("elsewhere", "the user's own file\n");
  const std::string folder = dir.MakeDir("cache");
  fs::create_symlink(elsewhere, folder + "/cache.sqlite");
  {
    CacheDatabase cache(folder, FixedClock());
    EXPECT_FALSE(cache.Usable());
    EXPECT_EQ(cache.Problem(), "the cache file \"" + folder + "/cache.sqlite\" is a link to \"" +
                                   elsewhere + "\": it is not followed");
    cache.RecordDigest(SomeFile(1), SomeDigest(1));
    EXPECT_FALSE(cache.Commit());
  }
  EXPECT_EQ(testing::ReadWholeFile(elsewhere), "the user's own file\n");
  EXPECT_TRUE(fs::is_symlink(folder + "/cache.sqlite"));
}

// A stop asked for while another connection holds the file ends the wait
// for it at once, however long the cache would wait.
TEST(CacheFaults, AStopEndsTheWaitForALock) {
  TempDir dir;
  FillCache(dir.Path(), 10);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "cache.sqlite").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  testing::FaultVfs vfs;
  std::atomic<bool> stop{false};
  CacheSettings settings = FixedClock();
  settings.vfs = vfs.Name();
  settings.busyTimeout = std::chrono::minutes(10);
  settings.stopWaiting = [&stop] { return stop.load(); };
  // The stop comes as the cache first asks for the lock.
  vfs.Before(testing::FaultVfs::Call::Lock, 1, [&stop] { stop = true; });
  const auto start = std::chrono::steady_clock::now();
  CacheDatabase cache(dir.Path(), settings);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(5));
  EXPECT_TRUE(vfs.Met());
  EXPECT_FALSE(cache.Usable());
  EXPECT_TRUE(Contains(cache.Problem(), "is in use by another program")) << cache.Problem();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

// A cache folder that cannot be made.
TEST(CacheFaults, NoFolder) {
  TempDir dir;
  dir.WriteFile("file", "");
  CacheDatabase cache(dir / "file/morvalin", FixedClock());
  EXPECT_FALSE(cache.Usable());
  EXPECT_TRUE(Contains(cache.Problem(), "cannot create folder")) << cache.Problem();
  cache.RecordDigest(SomeFile(1), SomeDigest(1));
  EXPECT_FALSE(cache.FindDigest(SomeFile(1)));
  EXPECT_FALSE(cache.Commit());
  CacheDatabase none("", FixedClock());
  EXPECT_FALSE(none.Usable());
  EXPECT_NE(none.Problem(), "");
}

// The command's transaction finds no room: nothing of it is kept, what was
// there stays, the reason is told.
void ExpectFullCacheGivesUp(const std::string& folder, const CacheSettings& settings,
                            std::string& outcome) {
  {
    CacheDatabase cache(folder, settings);
    cache.RecordDigest(SomeFile(1), SomeDigest(1));
    if (!cache.Commit()) {
      outcome = "the first entry did not fit: " + cache.Problem();
      return;
    }
  }
  CacheDatabase cache(folder, settings);
  for (uint64_t i = 2; i < 200000; ++i) cache.RecordDigest(SomeFile(i), SomeDigest(i));
  if (cache.Commit()) {
    outcome = "written in full";
    return;
  }
  CacheDatabase after(folder, settings);
  outcome = cache.Problem() + (after.FindDigest(SomeFile(1)) ? " | kept" : " | lost") +
            (after.FindDigest(SomeFile(2)) ? " | partly written" : "");
}

TEST(CacheFaults, FullThroughPageLimit) {
  TempDir dir;
  CacheSettings settings = FixedClock();
  settings.maxPages = 64;
  std::string outcome;
  ExpectFullCacheGivesUp(dir.Path(), settings, outcome);
  EXPECT_TRUE(Contains(outcome, "there is no room left for the cache")) << outcome;
  EXPECT_TRUE(Contains(outcome, "| kept")) << outcome;
  EXPECT_FALSE(Contains(outcome, "partly written")) << outcome;
}

// A full disk for real: a small tmpfs in a mount namespace of a child's own.
TEST(CacheFaults, FullDisk) {
  TempDir dir;
  const std::string folder = dir.MakeDir("small");
  const std::optional<std::string> result = testing::RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0) return std::string("skip: no mount namespace");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=512k") != 0) {
      return std::string("skip: cannot mount a tmpfs");
    }
    std::string outcome;
    ExpectFullCacheGivesUp(folder + "/morvalin", FixedClock(), outcome);
    umount(folder.c_str());
    return outcome;
  });
  ASSERT_TRUE(result);
  if (result->rfind("skip: ", 0) == 0) GTEST_SKIP() << result->substr(6);
  EXPECT_TRUE(Contains(*result, "there is no room left for the cache")) << *result;
  EXPECT_TRUE(Contains(*result, "| kept")) << *result;
  EXPECT_FALSE(Contains(*result, "partly written")) << *result;
}

}  // namespace
}  // namespace morvalin
