// The cache on Windows, through the real Windows functions (run under Wine):
// what a run leaves unread, and that every report, notice, warning and move
// equals that of a run that reads every file, whatever the cache holds or
// suffers.
#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cache/cache_database.h"
#include "cache/cache_test_support.h"
#include "commands/duplicate_scan.h"
#include "commands/make_hash_list.h"
#include "commands/texts.h"
#include "platform/cache_folder.h"
#include "platform/code_page.h"
#include "platform/env.h"
#include "platform/wide_text.h"
#include "scan/digest/get_file_hash.h"
#include "support/fake_front_end.h"
#include "support/temp_dir.h"
#include "support/trash_home.h"

namespace morvalin::testing {
namespace {

using win32::Widen;

// Counts what is read of each file; can make every volume look untrusted,
// or a file's identity other than it is.
class ReadCountingEnv final : public EnvWrapper {
 public:
  ReadCountingEnv() : EnvWrapper(Env::Default()) {}

  std::unique_ptr<ReadableFile> NewReadableFile(const std::string& path) override {
    return std::make_unique<Counted>(EnvWrapper::NewReadableFile(path), path, *this);
  }
  uint64_t BytesOf(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = bytes_.find(path);
    return found == bytes_.end() ? 0 : found->second;
  }
  // Of the textures, not the hash list.
  uint64_t TotalBytes() const {
    std::lock_guard lock(mutex_);
    uint64_t total = 0;
    for (const auto& [path, bytes] : bytes_) {
      if (path.ends_with(".dds")) total += bytes;
    }
    return total;
  }
  void Forget() {
    std::lock_guard lock(mutex_);
    bytes_.clear();
  }

  bool untrusted = false;
  std::function<void(const std::string& path, FileIdentity&)> alterIdentity;

 private:
  class Counted final : public ReadableFileWrapper {
   public:
    Counted(std::unique_ptr<ReadableFile> target, std::string path, ReadCountingEnv& env)
        : ReadableFileWrapper(std::move(target)), path_(std::move(path)), env_(env) {
      identity_ = ReadableFileWrapper::Identity();
      if (env_.alterIdentity) env_.alterIdentity(path_, identity_);
    }
    size_t Read(void* buffer, size_t count) override {
      const size_t got = ReadableFileWrapper::Read(buffer, count);
      std::lock_guard lock(env_.mutex_);
      env_.bytes_[path_] += got;
      return got;
    }
    const FileIdentity& Identity() const override { return identity_; }
    bool StatValuesTellContent() const override {
      return !env_.untrusted && ReadableFileWrapper::StatValuesTellContent();
    }

   private:
    std::string path_;
    ReadCountingEnv& env_;
    FileIdentity identity_;
  };

  mutable std::mutex mutex_;
  std::map<std::string, uint64_t> bytes_;
};

// Keeps what the cache says apart from the command's own warnings.
class RecordingFrontEnd final : public FakeFrontEnd {
 public:
  void ShowCacheProblem(const std::string& text) override { cacheProblems.push_back(text); }
  std::vector<std::string> cacheProblems;
};

// `size` bytes that differ from those of any other `seed`.
std::string Pattern(char seed, size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = static_cast<uint8_t>(seed) * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

FileIdentity IdentityOf(const std::string& path) {
  std::string error;
  const std::optional<FileIdentity> identity = Env::Default().IdentifyPath(path, error);
  EXPECT_TRUE(identity) << path << ": " << error;
  return identity.value_or(FileIdentity{});
}

// Writes `content` over the file at `path` in place, then puts its write
// time back: only the change time, which no program sets, still moves.
void RewriteKeepingWriteTime(const std::string& path, const std::string& content) {
  const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME created{}, accessed{}, written{};
  ASSERT_TRUE(GetFileTime(file, &created, &accessed, &written));
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &done, nullptr));
  ASSERT_TRUE(SetEndOfFile(file));
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
}

// Puts a new file with `content` in the place of the one at `path`, with the
// old one's write time: another file ID.
void ReplaceKeepingWriteTime(const TempDir& tree, const std::string& path,
                             const std::string& content) {
  const HANDLE old = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(old, INVALID_HANDLE_VALUE);
  FILETIME written{};
  ASSERT_TRUE(GetFileTime(old, nullptr, nullptr, &written));
  CloseHandle(old);
  const std::string fresh = tree.WriteFile("fresh.tmp", content);
  const HANDLE file =
      CreateFileW(Widen(fresh).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
  ASSERT_TRUE(MoveFileExW(Widen(fresh).c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING));
}

constexpr size_t kSize = 64 * 1024;

// A hash list of two contents; a tree holding both (one of them twice) and
// one file of the same size whose content is not listed.
class Win32CacheTest : public ::testing::Test {
 public:
  void SetUp() override {
    source_.WriteFile("listed1.dds", Pattern('1', kSize));
    source_.WriteFile("listed2.dds", Pattern('2', kSize));
    FakeFrontEnd maker;
    MakeNewHashList(maker, source_.Path(), Lists());
    ASSERT_EQ(maker.notices.size(), 1u);
    tree_.WriteFile("a.dds", Pattern('1', kSize));
    tree_.WriteFile("Sub\\c.dds", Pattern('2', kSize));
    tree_.WriteFile("Sub\\copy.dds", Pattern('1', kSize));
    other_ = tree_.WriteFile("b.dds", Pattern('b', kSize));
  }

  std::string Lists() const { return lists_.Path() + "\\"; }
  // The report of the tree as made.
  std::string Expected() const {
    return EncodeToCodePage((tree_ / "a.dds") + "\r\n" + (tree_ / "Sub\\c.dds") + "\r\n" +
                            (tree_ / "Sub\\copy.dds") + "\r\n");
  }
  std::string CacheFile() const { return cacheFolder_ + "\\" + CacheDatabase::kFileName; }

  // The clock a cached run uses: past the racy-file seconds of every file
  // of the tree, or, when `racy`, within them for every file.
  int64_t ClockAfterTree(bool racy = false) const {
    int64_t earliest = INT64_MAX;
    int64_t latest = INT64_MIN;
    for (const char* name : {"a.dds", "b.dds", "Sub\\c.dds", "Sub\\copy.dds"}) {
      const int64_t changed = IdentityOf(tree_ / name).statusChangedNs;
      earliest = std::min(earliest, changed);
      latest = std::max(latest, changed);
    }
    return racy ? earliest + 1'000'000'000 : latest + 60'000'000'000;
  }
  DigestSettings Cached(std::optional<int64_t> clock = std::nullopt) const {
    DigestSettings settings;
    settings.cacheFolder = cacheFolder_;
    const int64_t now = clock.value_or(ClockAfterTree());
    settings.cacheClock = [now] { return now; };
    return settings;
  }

  struct Outcome {
    std::string report;
    std::vector<std::string> notices;
    std::vector<std::string> warnings;
    std::vector<std::string> cacheProblems;
    uint64_t bytesRead = 0;
  };
  Outcome Scan(const DigestSettings& settings, ScanMode mode = ScanMode::Test) {
    env_.Forget();
    RecordingFrontEnd ui;
    ScanForDuplicates(ui, tree_.Path(), Lists(), mode, settings, env_);
    return {ReadWholeFile(Lists() + kReportFileName), ui.notices, ui.warnings, ui.cacheProblems,
            env_.TotalBytes()};
  }
  // What a run that reads every file gives now.
  Outcome Uncached() { return Scan(DigestSettings()); }
  void ExpectSameResult(const Outcome& cached, const Outcome& uncached) {
    EXPECT_EQ(cached.report, uncached.report);
    EXPECT_EQ(cached.notices, uncached.notices);
    EXPECT_EQ(cached.warnings, uncached.warnings);
  }

  TempDir source_;
  TempDir lists_;
  TempDir tree_;
  TempDir cacheHome_;
  std::string cacheFolder_ = cacheHome_.Path();
  std::string other_;
  ReadCountingEnv env_;
};

TEST_F(Win32CacheTest, WarmRepeatReadsNothingAndReportsTheSame) {
  const Outcome first = Scan(Cached());
  EXPECT_EQ(first.bytesRead, 4 * kSize);
  EXPECT_TRUE(first.cacheProblems.empty()) << first.cacheProblems.front();
  const Outcome warm = Scan(Cached());
  EXPECT_EQ(warm.bytesRead, 0u) << "every digest kept by identity";
  EXPECT_TRUE(warm.cacheProblems.empty());
  const Outcome uncached = Uncached();
  ExpectSameResult(first, uncached);
  ExpectSameResult(warm, uncached);
  EXPECT_EQ(uncached.report, Expected());
  EXPECT_EQ(LocateCacheFolder().empty(), false);
}

// The file that is not a duplicate becomes one in each way a stamp can
// miss: the next run must read it and report it.
TEST_F(Win32CacheTest, AFileChangedBehindTheStampsIsReadAgain) {
  struct Case {
    const char* name;
    std::function<void(Win32CacheTest&)> change;
  };
  const std::vector<Case> cases = {
      {"rewritten in place with its write time put back",
       [](Win32CacheTest& t) { RewriteKeepingWriteTime(t.other_, Pattern('1', kSize)); }},
      {"replaced by another file with the same write time",
       [](Win32CacheTest& t) { ReplaceKeepingWriteTime(t.tree_, t.other_, Pattern('2', kSize)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A cache of its own, which learns every file's digest on the first run.
    TempDir cacheHome;
    cacheFolder_ = cacheHome.Path();
    tree_.WriteFile("b.dds", Pattern('b', kSize));
    Scan(Cached());
    ASSERT_EQ(Scan(Cached()).bytesRead, 0u);
    c.change(*this);
    const Outcome cached = Scan(Cached());
    EXPECT_GE(env_.BytesOf(other_), kSize);
    ExpectSameResult(cached, Uncached());
    EXPECT_NE(cached.report.find(EncodeToCodePage(other_)), std::string::npos);
  }
}

// Each of the five values the cache compares, changed alone, makes the file
// count as another: it is read in full.
TEST_F(Win32CacheTest, EachIdentityValueChangedAloneReadsTheFile) {
  Scan(Cached());
  ASSERT_EQ(Scan(Cached()).bytesRead, 0u);
  const std::vector<std::pair<const char*, std::function<void(FileIdentity&)>>> cases = {
      {"volume", [](FileIdentity& f) { ++f.device; }},
      {"file ID", [](FileIdentity& f) { ++f.inode; }},
      {"size", [](FileIdentity& f) { ++f.size; }},
      {"write time", [](FileIdentity& f) { f.modifiedNs += 100; }},
      {"change time", [](FileIdentity& f) { f.statusChangedNs += 100; }},
  };
  const Outcome uncached = Uncached();
  for (const auto& [name, alter] : cases) {
    SCOPED_TRACE(name);
    env_.alterIdentity = [this, alter = alter](const std::string& path, FileIdentity& identity) {
      if (path == other_) alter(identity);
    };
    const Outcome cached = Scan(Cached());
    EXPECT_GT(env_.BytesOf(other_), 0u);
    EXPECT_EQ(cached.bytesRead, env_.BytesOf(other_)) << "the others still come from the cache";
    ExpectSameResult(cached, uncached);
    env_.alterIdentity = nullptr;
  }
}

// A file changed less than the racy seconds before a run is not kept by
// identity: the next run reads it again.
TEST_F(Win32CacheTest, RecentlyChangedFilesAreNotKept) {
  Scan(Cached(ClockAfterTree(true)));
  const Outcome next = Scan(Cached());
  for (const char* name : {"a.dds", "Sub\\c.dds", "Sub\\copy.dds"}) {
    EXPECT_GE(env_.BytesOf(tree_ / name), kSize) << name;
  }
  ExpectSameResult(next, Uncached());
  Scan(Cached());
  for (const char* name : {"a.dds", "Sub\\c.dds", "Sub\\copy.dds"}) {
    EXPECT_EQ(env_.BytesOf(tree_ / name), 0u) << name;
  }
}

// On a volume whose stamps are not trusted no digest comes from the cache,
// and the content index still passes over what no listed content can be.
TEST_F(Win32CacheTest, AnUntrustedVolumeKeepsNoDigests) {
  env_.untrusted = true;
  const Outcome first = Scan(Cached());
  const Outcome second = Scan(Cached());
  EXPECT_GE(env_.BytesOf(tree_ / "a.dds"), kSize);
  EXPECT_LT(env_.BytesOf(other_), kSize) << "its first bytes match no listed content";
  EXPECT_EQ(RunSql(CacheFile(), "SELECT COUNT(*) FROM stamp"), "0\n");
  const Outcome uncached = Uncached();
  ExpectSameResult(first, uncached);
  ExpectSameResult(second, uncached);
}

// A cached digest that is in the hash list never sends a file to the trash:
// a planted one makes the move run read the file, which stays.
TEST_F(Win32CacheTest, APlantedListedDigestMovesNothing) {
  Scan(Cached());
  {
    CacheDatabase cache(cacheHome_.Path(), FixedClock(ClockAfterTree()));
    ASSERT_TRUE(cache.Usable()) << cache.Problem();
    cache.RecordDigest(IdentityOf(other_), GetFileHash(source_ / "listed1.dds"));
    ASSERT_TRUE(cache.CommitAndClose()) << cache.Problem();
  }
  const Outcome moved = Scan(Cached(), ScanMode::Move);
  EXPECT_EQ(env_.BytesOf(other_), kSize);
  EXPECT_TRUE(Exists(other_));
  EXPECT_FALSE(Exists(tree_ / "a.dds"));
  EXPECT_EQ(moved.report, Expected());
  EXPECT_TRUE(moved.warnings.empty());
}

// A cache that cannot be used is said once, and the run gives what a run
// without the cache gives; one that cannot be read is read around.
TEST_F(Win32CacheTest, AnUnusableCacheIsSaidOnceAndReadAround) {
  struct Case {
    const char* name;
    std::function<void(Win32CacheTest&)> spoil;
    std::function<void(Win32CacheTest&)> mend;
    bool readsEveryFile;
  };
  sqlite3* holder = nullptr;
  const std::vector<Case> cases = {
      {"damaged",
       [](Win32CacheTest& t) {
         // The log, which holds every page of the last run, goes too.
         DeleteFileW(Widen(t.CacheFile() + "-wal").c_str());
         DeleteFileW(Widen(t.CacheFile() + "-shm").c_str());
         t.cacheHome_.WriteFile(CacheDatabase::kFileName, Pattern('x', 8192));
       },
       [](Win32CacheTest&) {}, true},
      {"read-only",
       [](Win32CacheTest& t) {
         SetFileAttributesW(Widen(t.CacheFile()).c_str(), FILE_ATTRIBUTE_READONLY);
       },
       [](Win32CacheTest& t) {
         SetFileAttributesW(Widen(t.CacheFile()).c_str(), FILE_ATTRIBUTE_NORMAL);
       },
       false},
      {"held by another instance alone",
       [&holder](Win32CacheTest& t) {
         ASSERT_EQ(sqlite3_open(t.CacheFile().c_str(), &holder), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(holder,
                                "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;"
                                " DELETE FROM state WHERE 0; COMMIT;",
                                nullptr, nullptr, nullptr),
                   SQLITE_OK);
       },
       [&holder](Win32CacheTest&) {
         sqlite3_close(holder);
         holder = nullptr;
       },
       true},
      {"its folder a file",
       [](Win32CacheTest& t) { t.cacheFolder_ = t.cacheHome_.WriteFile("Morvalin", "x"); },
       [](Win32CacheTest& t) { t.cacheFolder_ = t.cacheHome_.Path(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scan(Cached());
    c.spoil(*this);
    if (std::string_view(c.name) == "read-only") {
      // Wine running as root writes a read-only file all the same.
      const HANDLE probe =
          CreateFileW(Widen(CacheFile()).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
      if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        c.mend(*this);
        continue;
      }
    }
    const Outcome cached = Scan(Cached());
    c.mend(*this);
    if (c.readsEveryFile) {
      EXPECT_EQ(cached.bytesRead, 4 * kSize);
    }
    EXPECT_EQ(cached.cacheProblems.size(), 1u);
    ExpectSameResult(cached, Uncached());
  }
}

// A cache that fills up takes no more, says so, and still answers what it
// holds.
TEST_F(Win32CacheTest, AFullCacheKeepsWhatItHas) {
  CacheSettings settings = FixedClock();
  {
    CacheDatabase cache(cacheHome_.Path(), settings);
    ASSERT_TRUE(cache.Usable()) << cache.Problem();
    cache.RecordDigest(SomeFile(1), SomeDigest(1));
    ASSERT_TRUE(cache.CommitAndClose()) << cache.Problem();
  }
  const int64_t pages = std::stoll(RunSql(CacheFile(), "PRAGMA page_count"));
  settings.maxPages = pages;
  {
    CacheDatabase cache(cacheHome_.Path(), settings);
    ASSERT_TRUE(cache.Usable()) << cache.Problem();
    EXPECT_EQ(cache.FindDigest(SomeFile(1)), SomeDigest(1));
    for (uint64_t i = 2; i < 20000; ++i) cache.RecordDigest(SomeFile(i), SomeDigest(i));
    EXPECT_FALSE(cache.CommitAndClose());
    EXPECT_NE(cache.Problem(), "");
  }
  CacheDatabase cache(cacheHome_.Path(), FixedClock());
  EXPECT_EQ(cache.FindDigest(SomeFile(1)), SomeDigest(1));
}

}  // namespace
}  // namespace morvalin::testing
