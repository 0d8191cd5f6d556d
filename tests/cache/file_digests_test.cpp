#include "cache/file_digests.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/real_location.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::TempDir;

FileIdentity IdentityOf(const std::string& path) {
  std::string error;
  const std::optional<FileIdentity> identity = IdentifyPath(path, error);
  EXPECT_TRUE(identity.has_value()) << path << ": " << error;
  return identity.value_or(FileIdentity{});
}

void Rewrite(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The cache as a run some seconds after the files were written sees it:
// the racy-file rule keeps what was read right after a change out.
CacheSettings Later() {
  CacheSettings settings;
  settings.now = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() +
           3'000'000'000;
  };
  return settings;
}

constexpr const char* kDigestA = "0123456789abcdef0123456789abcdef";

bool Trust(const ReadableFile&) { return true; }

// A system that writes dirty pages back at once.
std::optional<int64_t> NoHold() { return 0; }

// The digest recorded for the file at `path`, as a command finds it once
// the file is open.
std::optional<std::string> FindOpened(FileDigests& digests, const std::string& path) {
  const TFileStream file(path);
  return digests.Find(file);
}

TEST(FileDigests, FileRewrittenWithSizeAndTimeRestoredIsReadAgain) {
  TempDir dir;
  const std::string path = dir.WriteFile("stone.dds", "first content");
  const FileIdentity before = IdentityOf(path);
  {
    CacheDatabase cache(dir / "cache", Later());
    FileDigests digests(cache, Trust, NoHold);
    EXPECT_FALSE(FindOpened(digests, path));
    digests.Record(before, kDigestA, before.size, 42);
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
  }
  CacheDatabase cache(dir / "cache", Later());
  FileDigests digests(cache, Trust, NoHold);
  EXPECT_EQ(FindOpened(digests, path), kDigestA);
  EXPECT_EQ(cache.FindContent(kDigestA), (ContentFacts{13, 42}));

  // The kernel's file times move in ticks of a few milliseconds.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  Rewrite(path, "other content");
  const timespec times[2] = {
      {0, UTIME_OMIT}, {before.modifiedNs / 1'000'000'000, before.modifiedNs % 1'000'000'000}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const FileIdentity after = IdentityOf(path);
  ASSERT_EQ(after.size, before.size);
  ASSERT_EQ(after.modifiedNs, before.modifiedNs);
  ASSERT_EQ(after.inode, before.inode);
  ASSERT_NE(after.statusChangedNs, before.statusChangedNs);
  EXPECT_FALSE(FindOpened(digests, path)) << "only the status-change time tells";
}

TEST(FileDigests, UntrustedFileSystemKeepsOnlyContentFacts) {
  TempDir dir;
  const std::string path = dir.WriteFile("stone.dds", "content");
  const FileIdentity file = IdentityOf(path);
  int asked = 0;
  const auto untrusted = [&asked](const ReadableFile&) {
    ++asked;
    return false;
  };
  {
    CacheDatabase cache(dir / "cache", Later());
    FileDigests digests(cache, untrusted, NoHold);
    EXPECT_FALSE(FindOpened(digests, path));
    digests.Record(file, kDigestA, 7, 7);
    const std::string other = dir.WriteFile("other.dds", "another");
    EXPECT_FALSE(FindOpened(digests, other));
    digests.Record(IdentityOf(other), kDigestA, 7, 7);
    ASSERT_TRUE(cache.Commit());
  }
  EXPECT_EQ(asked, 1) << "one question per file system";
  CacheDatabase cache(dir / "cache", Later());
  EXPECT_FALSE(cache.FindDigest(file)) << "no digest kept by identity";
  EXPECT_EQ(cache.FindContent(kDigestA), (ContentFacts{7, 7}));
  FileDigests trusting(cache, Trust, NoHold);
  EXPECT_FALSE(FindOpened(trusting, path));
}

// A digest is kept by identity only for a file left alone, when the command
// began, for longer than the system may hold a page written through a
// mapping (and the timestamps' resolution asks); never without a bound.
TEST(FileDigests, KeptOnlyForAFileLeftAloneLongerThanADirtyPageIsHeld) {
  TempDir dir;
  const std::string path = dir.WriteFile("stone.dds", "content");
  const FileIdentity file = IdentityOf(path);
  const int64_t lastChange = std::max(file.modifiedNs, file.statusChangedNs);
  constexpr int64_t kSecond = 1'000'000'000;
  const struct {
    const char* name;
    int64_t startAfterChange;
    std::optional<int64_t> hold;
    bool kept;
  } cases[] = {
      {"within the hold", 29 * kSecond, 30 * kSecond, false},
      {"past the hold", 31 * kSecond, 30 * kSecond, true},
      {"no hold, within the resolution's seconds", kSecond, 0, false},
      {"no hold, past them", 3 * kSecond, 0, true},
      {"no bound", 1000 * kSecond, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir / (std::string("cache-") + c.name);
    int64_t now = lastChange + c.startAfterChange;
    CacheSettings settings;
    settings.now = [&now] { return now; };
    {
      CacheDatabase cache(folder, settings);
      FileDigests digests(cache, Trust, [&c] { return c.hold; });
      EXPECT_FALSE(FindOpened(digests, path));
      // Read and recorded long after the start: the start is what counts.
      now += 1000 * kSecond;
      digests.Record(file, kDigestA, file.size, 1);
      ASSERT_TRUE(cache.Commit()) << cache.Problem();
    }
    CacheDatabase cache(folder, settings);
    EXPECT_EQ(cache.FindDigest(file).has_value(), c.kept);
    EXPECT_EQ(cache.FindContent(kDigestA), (ContentFacts{7, 1})) << "the content in any case";
  }
}

TEST(FileDigests, UnusableCacheFindsNothing) {
  TempDir dir;
  dir.WriteFile("file", "");
  CacheDatabase cache(dir / "file/cache", Later());
  FileDigests digests(cache, Trust, NoHold);
  const std::string path = dir.WriteFile("stone.dds", "content");
  digests.Record(IdentityOf(path), kDigestA, 7, 1);
  EXPECT_FALSE(FindOpened(digests, path));
}

}  // namespace
}  // namespace morvalin
