// Folders listed ahead of the search: each real folder below the start once,
// none beginning with ".", the search's findings and reports unchanged, no
// folder listed twice, and a stop heeded within a listing.
#include "scan/search/folders_ahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/disk_kind.h"
#include "platform/env.h"
#include "platform/path_text.h"
#include "scan/search/brief_wait_mutex.h"
#include "scan/search/find_files.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The real file system, with every listing counted by the folder's
// identity; with `slowStart`, the first few listings take a while, as ones
// from the device do, and the tree lies on a disk of `kind`. Opening a
// folder whose path ends with `refused` fails, and so does the listing of
// one ending with `breaking` after its first entry.
class CountingListings final : public EnvWrapper {
 public:
  explicit CountingListings(bool slowStart = false, DiskKind kind = DiskKind::SolidState)
      : EnvWrapper(Env::Default()), slowStart_(slowStart), kind_(kind) {}
  DiskKind DiskKindOf(const std::string&) override { return kind_; }
  int OpenFolder(TDirectorySearch& listing, const std::string& folder, FileId& id) override {
    if (!refused.empty() && folder.ends_with(refused)) return EACCES;
    return EnvWrapper::OpenFolder(listing, folder, id);
  }
  int FindNext(TDirectorySearch& listing, TSearchRec& rec) override {
    const TDirectorySearch* expected = &listing;
    if (breakingListing.compare_exchange_strong(expected, nullptr)) return EIO;
    return EnvWrapper::FindNext(listing, rec);
  }
  int FindFirst(TDirectorySearch& listing, const std::string& folder, const std::string& mask,
                uint32_t attrMask, TSearchRec& rec) override {
    if (!breaking.empty() && folder.ends_with(breaking)) breakingListing = &listing;
    FileId id;
    if (Env::Default().GetFolderId(folder, id) == 0) {
      std::lock_guard lock(mutex_);
      ++listings_[id];
      ++total_;
    }
    if (slowStart_ && slowed_++ < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return EnvWrapper::FindFirst(listing, folder, mask, attrMask, rec);
  }
  std::map<FileId, int, bool (*)(const FileId&, const FileId&)> Listings() {
    std::lock_guard lock(mutex_);
    std::map<FileId, int, bool (*)(const FileId&, const FileId&)> sorted(
        [](const FileId& a, const FileId& b) {
          return a.device != b.device ? a.device < b.device : a.inode < b.inode;
        });
    for (const auto& [id, count] : listings_) sorted.emplace(id, count);
    return sorted;
  }
  int Total() {
    std::lock_guard lock(mutex_);
    return total_;
  }
  std::string refused;
  std::string breaking;
  // The listing of the breaking folder, until it broke off: one listing at
  // a time has this address.
  std::atomic<const TDirectorySearch*> breakingListing{nullptr};

 private:
  const bool slowStart_;
  const DiskKind kind_;
  std::atomic<int> slowed_{0};
  std::mutex mutex_;
  std::unordered_map<FileId, int, FileIdHash> listings_;
  int total_ = 0;
};

FileId IdOf(const std::string& folder) {
  FileId id;
  EXPECT_EQ(GetFolderId(folder, id), 0) << folder;
  return id;
}

// root/ a/b/c  a/d  a/b/up -> ../..  .hidden/e  l0 .. l5 (each l<n> holding
// two links to l<n+1>)  out -> a folder beside the tree
class TreeListedAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a/b/c/t.dds", "a/d/t.dds", ".hidden/e/t.dds", "l5/t.dds", "t.dds"})
      dir_.WriteFile(std::string("root/") + name, name);
    for (int level = 0; level < 5; ++level) {
      const std::string folder = "root/l" + std::to_string(level);
      fs::create_directories(dir_ / folder);
      for (const char* link : {"x", "y"})
        fs::create_directory_symlink("../l" + std::to_string(level + 1),
                                     dir_ / (folder + "/" + link));
    }
    fs::create_directory_symlink("../..", dir_ / "root/a/b/up");
    dir_.WriteFile("beside/t.dds", "beside");
    fs::create_directory_symlink("../beside", dir_ / "root/out");
  }
  std::string Root() const { return WithTrailingSeparator(dir_ / "root"); }

  TempDir dir_;
};

TEST_F(TreeListedAhead, EachRealFolderOnceAndNoneBeginningWithAFullStop) {
  CountingListings env;
  FoldersAhead ahead(env, Root());
  ahead.WaitUntilDone();
  const std::vector<std::string> expected = {"",   "a",  "a/b", "a/b/c", "a/d", "l0",
                                             "l1", "l2", "l3",  "l4",    "l5",  "../beside"};
  const auto listings = env.Listings();
  for (const std::string& folder : expected) {
    const auto found = listings.find(IdOf(dir_ / ("root/" + folder)));
    ASSERT_NE(found, listings.end()) << folder;
    EXPECT_EQ(found->second, 1) << folder;
  }
  EXPECT_EQ(listings.size(), expected.size()) << "nothing under .hidden, no folder twice";
  EXPECT_EQ(ahead.Listed(), expected.size());
}

TEST_F(TreeListedAhead, TheSearchFindsAndReportsTheSame) {
  for (int i = 0; i < 30; ++i) dir_.WriteFile("root/m" + std::to_string(i) + "/t.dds", "m");
  dir_.WriteFile("root/m3/u.dds", "m");
  dir_.WriteFile("root/m3/v.dds", "m");
  const auto search = [&](CountingListings& env, bool ahead, SearchReport& report) {
    env.refused = "/a/d/";
    env.breaking = "/m3/";
    SearchOptions options;
    options.report = &report;
    options.env = &env;
    options.listAhead = ahead;
    TStringList found;
    FindFiles(found, Root(), "*.dds", options);
    return found.Lines();
  };
  CountingListings plainEnv;
  SearchReport plain;
  const std::vector<std::string> expected = search(plainEnv, false, plain);
  ASSERT_EQ(plain.foldersPassedOver, 2u) << "a refused folder and a listing broken off";
  // Not on a share or a FUSE file system, which may list each folder slowly
  // and afresh.
  for (const DiskKind kind : {DiskKind::SolidState, DiskKind::Rotational, DiskKind::Unknown}) {
    SCOPED_TRACE(::testing::Message() << "disk kind " << static_cast<int>(kind));
    for (int round = 0; round < 20; ++round) {
      CountingListings env(true, kind);
      SearchReport report;
      ASSERT_EQ(search(env, true, report), expected);
      EXPECT_EQ(report.foldersListed, plain.foldersListed);
      EXPECT_EQ(report.foldersPassedOver, plain.foldersPassedOver);
      EXPECT_EQ(report.firstPassedOver, plain.firstPassedOver);
      EXPECT_EQ(report.firstReason, plain.firstReason);
    }
  }
}

// Without links, every folder is listed once, by the threads or by the
// search, never by both.
// The lock the threads share still excludes: every increment made under it
// by many threads at once counts, while some take it with try_lock.
TEST(BriefWaitMutex, ExcludesAsAMutexDoes) {
  BriefWaitMutex mutex;
  uint64_t counter = 0;  // unguarded but for the lock
  std::atomic<uint64_t> tried{0};
  constexpr int kThreads = 8;
  constexpr uint64_t kEach = 20000;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (uint64_t i = 0; i < kEach; ++i) {
        if (t % 2 == 0 && mutex.try_lock()) {
          ++tried;
        } else {
          mutex.lock();
        }
        ++counter;
        mutex.unlock();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, kThreads * kEach);
  EXPECT_GT(tried.load(), 0u);
}

TEST(FoldersAhead, NoFolderIsListedTwice) {
  TempDir dir;
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 5; ++j)
      dir.WriteFile("root/f" + std::to_string(i) + "/g" + std::to_string(j) + "/t.dds", "t");
  for (int round = 0; round < 20; ++round) {
    CountingListings env;
    SearchReport report;
    SearchOptions options;
    options.report = &report;
    options.env = &env;
    options.listAhead = true;
    TStringList found;
    FindFiles(found, WithTrailingSeparator(dir / "root"), "*.dds", options);
    ASSERT_EQ(found.Count(), 200);
    EXPECT_EQ(report.foldersListed, 241u);
    EXPECT_EQ(env.Total(), 241);
  }
}

TEST(FoldersAhead, AStopIsHeededWithinAListing) {
  // One folder of many entries, each taking a while to come.
  TempDir dir;
  for (int i = 0; i < 500; ++i) fs::create_directory(dir / ("f" + std::to_string(i)));
  class SlowEntries final : public EnvWrapper {
   public:
    SlowEntries() : EnvWrapper(Env::Default()) {}
    int FindNext(TDirectorySearch& listing, TSearchRec& rec) override {
      ++entries;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return EnvWrapper::FindNext(listing, rec);
    }
    std::atomic<int> entries{0};
  } env;
  {
    FoldersAhead ahead(env, WithTrailingSeparator(dir.Path()));
    while (env.entries < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const int atStop = env.entries;
  EXPECT_LT(atStop, 100) << "the listing went on after the stop";
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(env.entries, atStop) << "nothing is read once the threads are gone";
}

}  // namespace
}  // namespace morvalin
