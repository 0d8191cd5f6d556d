// The commands reading through the cache: what they leave unread, and that
// nothing they write, show or move differs from a run that reads every file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cache/cache_database.h"
#include "command_fixture.h"
#include "commands/command_cache.h"
#include "commands/duplicate_scan.h"
#include "commands/hash_list_source.h"
#include "commands/make_hash_list.h"
#include "platform/real_location.h"
#include "scan/batch/read_shortcuts.h"
#include "scan/digest/get_file_hash.h"
#include "store/string_list.h"

namespace morvalin::testing {
namespace {

namespace fs = std::filesystem;

int64_t WallClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A clock far enough ahead that files the test has just written are past
// the racy-file rule's seconds.
int64_t Later() { return WallClockNs() + 10'000'000'000; }

// The latest status-change time of the files below `folder`, in nanoseconds.
int64_t LastStatusChangeNs(const std::string& folder) {
  int64_t latest = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    struct stat info {};
    if (stat(entry.path().c_str(), &info) != 0) continue;
    latest = std::max(latest, int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec);
  }
  return latest;
}

// Counts what is read of each file; can make the file system of every file
// look untrustworthy, a file's identity other than it is, or its size other
// than the bytes it gives (as files of /proc and of FUSE file systems do).
class ReadCountingEnv final : public EnvWrapper {
 public:
  ReadCountingEnv() : EnvWrapper(Env::Default()) {}

  std::unique_ptr<ReadableFile> NewReadableFile(const std::string& path) override {
    // The record of the hash list's folder is read on every run, cache or
    // not: it is no file the cache could spare.
    if (path.ends_with(kHashListSourceFileName)) return EnvWrapper::NewReadableFile(path);
    return std::make_unique<Counted>(EnvWrapper::NewReadableFile(path), path, *this);
  }

  uint64_t BytesOf(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = bytes_.find(path);
    return found == bytes_.end() ? 0 : found->second;
  }
  uint64_t TotalBytes() const {
    std::lock_guard lock(mutex_);
    uint64_t total = 0;
    for (const auto& [path, bytes] : bytes_) total += bytes;
    return total;
  }
  void Forget() {
    std::lock_guard lock(mutex_);
    bytes_.clear();
  }

  bool untrusted = false;
  // Changes the identity the open file shows (set before the command runs).
  std::function<void(const std::string& path, FileIdentity&)> alterIdentity;
  // The size these files report, and whether every file's file system
  // says its sizes are not lengths.
  std::map<std::string, int64_t> reportedSizes;
  bool sizesAreNotLengths = false;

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
    int64_t Size() const override {
      const auto reported = env_.reportedSizes.find(path_);
      return reported == env_.reportedSizes.end() ? ReadableFileWrapper::Size() : reported->second;
    }
    bool SizeIsLength() const override {
      return !env_.sizesAreNotLengths && ReadableFileWrapper::SizeIsLength();
    }

   private:
    std::string path_;
    ReadCountingEnv& env_;
    FileIdentity identity_;
  };

  mutable std::mutex mutex_;
  std::map<std::string, uint64_t> bytes_;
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

// The three ways files are read: one at a time through the engine, one
// reader beside lanes, and lanes that read for themselves.
std::vector<DigestSettings> EveryReader() {
  std::vector<DigestSettings> settings = {Digesting(1, Md5Kernel::OneStream, DiskKind::Rotational)};
  for (const KernelFamily& family : kKernelFamilies) {
    if (family.widest == Md5Kernel::OneStream || !Md5KernelSupported(family.widest)) continue;
    settings.push_back(Digesting(2, family.widest, DiskKind::Rotational));
    settings.push_back(Digesting(2, family.widest, DiskKind::SolidState));
    break;
  }
  return settings;
}

class CacheUseTest : public DigestingCommandTest {
 protected:
  CacheUseTest() {
    cached_ = digest_;
    cached_.cacheFolder = cacheHome_ / "morvalin";
    cached_.cacheClock = Later;
    cached_.dirtyPageHold = [] { return std::optional<int64_t>(5'000'000'000); };
  }

  void MakeHashList(const std::string& folder, const DigestSettings& settings) {
    FakeFrontEnd ui;
    MakeNewHashList(ui, folder, ListsFolder(), settings, env_);
    lastWarnings_ = ui.warnings;
  }
  void TestRun(const std::string& folder, const DigestSettings& settings) {
    FakeFrontEnd ui;
    ScanForDuplicates(ui, folder, ListsFolder(), ScanMode::Test, settings, env_);
    lastWarnings_ = ui.warnings;
    lastProgress_ = ui.Monitor().Snapshot();
  }

  TempDir cacheHome_;
  DigestSettings cached_;
  ReadCountingEnv env_;
  std::vector<std::string> lastWarnings_;
  ProgressSnapshot lastProgress_;
};

TEST_P(CacheUseTest, ATestRunReadsOnlyWhatSizeAndFirstBytesLetThrough) {
  // Digests by file identity would spare the reads below on a second run.
  env_.untrusted = true;
  const std::string content = Pattern('x', 10000);
  tree_.WriteFile("base/x.dds", content);
  tree_.WriteFile("base/abc.dds", "abc");
  tree_.WriteFile("base/empty.dds", "");
  MakeHashList(tree_ / "base", cached_);  // the content index learns the list's contents

  struct Case {
    const char* name;
    std::string bytes;
    bool duplicate;
    uint64_t mostRead;  // with the list's contents known
  };
  const Case cases[] = {
      {"size unmatched", Pattern('s', 7777), false, 0},
      {"prefix unmatched", Pattern('p', 10000), false, kPrefixBytes},
      {"both matched, no duplicate", content.substr(0, kPrefixBytes) + Pattern('q', 5904), false,
       UINT64_MAX},
      {"duplicate", content, true, UINT64_MAX},
      {"empty file", "", true, UINT64_MAX},
      {"shorter than the prefix, no duplicate", "abd", false, 3},
      {"shorter than the prefix, duplicate", "abc", true, UINT64_MAX},
  };
  std::vector<std::string> paths;
  std::string expected;
  for (size_t i = 0; i < std::size(cases); ++i) {
    paths.push_back(tree_.WriteFile("mods/file" + std::to_string(i) + ".dds", cases[i].bytes));
    if (cases[i].duplicate) expected += paths.back() + "\r\n";
  }

  TestRun(tree_ / "mods", digest_);
  ASSERT_EQ(ReportText(), expected) << "read in full";
  env_.Forget();
  TestRun(tree_ / "mods", cached_);
  EXPECT_EQ(ReportText(), expected);
  EXPECT_TRUE(lastWarnings_.empty());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const uint64_t read = env_.BytesOf(paths[i]);
    if (cases[i].mostRead == UINT64_MAX) {
      EXPECT_GE(read, cases[i].bytes.size()) << "read in full";
    } else {
      EXPECT_LE(read, cases[i].mostRead);
    }
  }
  EXPECT_GT(env_.BytesOf(paths[1]), 0u) << "the prefix of a file whose size matches is read";
  EXPECT_EQ(lastProgress_.filesPassedOver, 3u);
  EXPECT_EQ(lastProgress_.filesReadInFull, 4u);
  EXPECT_EQ(lastProgress_.readingNote, "");

  // A line whose content the cache has never seen: every file is read.
  TStringList list;
  list.LoadFromFile(HashListPath());
  list.Add(kMd5OfDigest);
  list.SaveToFile(HashListPath());
  env_.Forget();
  TestRun(tree_ / "mods", cached_);
  EXPECT_EQ(ReportText(), expected);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_GE(env_.BytesOf(paths[i]), cases[i].bytes.size()) << "an unknown line reads all";
  }
  EXPECT_EQ(lastProgress_.readingNote, "the content of line 4 of the hash list is not known");
}

// Files whose sizes are not their lengths (as on FUSE or /proc), in the
// hash list's tree and in the scanned one: the content index keeps the
// length read, and a size there passes nothing over.
TEST_P(CacheUseTest, ASizeThatIsNotTheLengthPassesNoDuplicateOver) {
  env_.untrusted = true;
  const std::string content = Pattern('c', 10000);
  const std::string other = Pattern('o', 9000);
  // At least the first bytes' worth: every reader then learns the content.
  env_.reportedSizes[tree_.WriteFile("lying-list/a.dds", content)] = 5000;
  const std::string copy = tree_.WriteFile("mods/copy.dds", content);
  tree_.WriteFile("mods/none.dds", Pattern('n', 9500));
  tree_.WriteFile("list/a.dds", content);
  tree_.WriteFile("list/b.dds", other);
  const std::string lying = tree_.WriteFile("lying-mods/b.dds", other);
  env_.reportedSizes[lying] = 0;
  env_.reportedSizes[tree_.WriteFile("lying-mods/none.dds", Pattern('n', 9500))] = 0;

  const auto readingAllAndCached = [&](const std::string& list, bool listLies,
                                       const std::string& mods, bool modsLie) {
    env_.sizesAreNotLengths = listLies;
    MakeHashList(list, digest_);
    env_.sizesAreNotLengths = modsLie;
    TestRun(mods, digest_);
    std::string readingAll = ReportText();
    env_.sizesAreNotLengths = listLies;
    MakeHashList(list, cached_);  // the content index learns the list's contents
    env_.sizesAreNotLengths = modsLie;
    TestRun(mods, cached_);
    EXPECT_EQ(ReportText(), readingAll);
    return readingAll;
  };
  const std::string fromLyingList =
      readingAllAndCached(tree_ / "lying-list", true, tree_ / "mods", false);
  const std::string ofLyingFiles =
      readingAllAndCached(tree_ / "list", false, tree_ / "lying-mods", true);
  if (GetParam().kernel != Md5Kernel::OneStream) {
    // The engine digests as many bytes as a file reports; the lanes read
    // to its end.
    EXPECT_EQ(fromLyingList, copy + "\r\n");
    EXPECT_EQ(ofLyingFiles, lying + "\r\n");
  }
}

TEST_P(CacheUseTest, ListLinesTheFilterCannotVouchForReadEveryFileAndAnswerAsAlways) {
  // Each case goes through the filter, not through digests an earlier one kept.
  env_.untrusted = true;
  tree_.WriteFile("base/a.dds", "a");
  tree_.WriteFile("base/abc.dds", "abc");
  MakeHashList(tree_ / "base", cached_);
  const std::string a = tree_.WriteFile("mods/a.dds", "a");
  const std::string abc = tree_.WriteFile("mods/abc.dds", "abc");
  const std::string other = tree_.WriteFile("mods/other.dds", Pattern('o', 100));

  const struct {
    const char* name;
    std::string list;
  } lists[] = {
      {"upper case", std::string(kMd5OfA) + "\r\n900150983CD24FB0D6963F7D28E17F72\r\n"},
      {"trailing blank", std::string(kMd5OfA) + "\r\n" + kMd5OfAbc + " \r\n"},
      {"mixed case", std::string(kMd5OfA) + "\r\n900150983cD24FB0D6963F7D28E17F72\r\n"},
      {"empty line", std::string(kMd5OfA) + "\r\n\r\n" + kMd5OfAbc + "\r\n"},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.name);
    data_.WriteFile("HashList.db", c.list);
    TestRun(tree_ / "mods", digest_);
    const std::string readingAll = ReportText();
    TestRun(tree_ / "mods", cached_);
    EXPECT_EQ(ReportText(), readingAll);
    EXPECT_NE(readingAll.find(a), std::string::npos);
    EXPECT_EQ(readingAll.find(other), std::string::npos);
    EXPECT_EQ(readingAll.find(abc) != std::string::npos, std::string(c.name) != "trailing blank");
  }
}

TEST_P(CacheUseTest, AFileUnchangedSinceItWasReadIsNotReadAgain) {
  for (int i = 0; i < 5; ++i)
    tree_.WriteFile("base/t" + std::to_string(i) + ".dds", Pattern(static_cast<char>(i), 5000));
  MakeHashList(tree_ / "base", digest_);
  const std::string readingAll = HashListText();

  MakeHashList(tree_ / "base", cached_);
  EXPECT_EQ(HashListText(), readingAll);
  EXPECT_GE(env_.TotalBytes(), 5u * 5000) << "first run";
  env_.Forget();
  MakeHashList(tree_ / "base", cached_);
  EXPECT_EQ(HashListText(), readingAll);
  EXPECT_EQ(env_.TotalBytes(), 0u) << "every digest from the cache";
}

// Each of the five values that tell a file, changed, has the file read
// again; so has an entry made too soon after a change, and one on a file
// system whose values cannot be trusted.
TEST_P(CacheUseTest, ADigestIsTakenOnlyWhenAllFiveValuesAgreeOnATrustedFileSystem) {
  const std::string stone = tree_.WriteFile("base/stone.dds", Pattern('s', 6000));
  tree_.WriteFile("base/other.dds", Pattern('o', 6000));
  MakeHashList(tree_ / "base", cached_);
  const std::string list = HashListText();

  const struct {
    const char* name;
    std::function<void(FileIdentity&)> change;
  } changes[] = {
      // Far from any other file's numbers, whose entries it would replace.
      {"device", [](FileIdentity& f) { f.device += 1'000'000; }},
      {"inode", [](FileIdentity& f) { f.inode += 1'000'000'000; }},
      {"size", [](FileIdentity& f) { ++f.size; }},
      {"modification time", [](FileIdentity& f) { ++f.modifiedNs; }},
      {"status-change time", [](FileIdentity& f) { ++f.statusChangedNs; }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    // The entry the last case replaced is made true again.
    env_.alterIdentity = nullptr;
    MakeHashList(tree_ / "base", cached_);
    env_.alterIdentity = [&](const std::string& path, FileIdentity& identity) {
      if (path == stone) c.change(identity);
    };
    env_.Forget();
    MakeHashList(tree_ / "base", cached_);
    EXPECT_EQ(HashListText(), list);
    EXPECT_GE(env_.BytesOf(stone), 6000u);
    EXPECT_EQ(env_.TotalBytes(), env_.BytesOf(stone)) << "the other file from the cache";
  }
  env_.alterIdentity = nullptr;

  env_.untrusted = true;
  env_.Forget();
  MakeHashList(tree_ / "base", cached_);
  EXPECT_EQ(env_.TotalBytes(), 12000u) << "untrusted file system";
  env_.untrusted = false;

  // Entries recorded within the racy seconds after a file's change are not
  // kept: the run after still reads.
  TempDir freshCache;
  DigestSettings now = digest_;
  now.cacheFolder = freshCache / "morvalin";
  // Half a second after the last change of any of the files, whenever the
  // runs themselves happen: a busy machine may take seconds over them.
  const int64_t lastChange = LastStatusChangeNs(tree_ / "base");
  now.cacheClock = [lastChange] { return lastChange + 500'000'000; };
  MakeHashList(tree_ / "base", now);
  env_.Forget();
  MakeHashList(tree_ / "base", now);
  EXPECT_EQ(env_.TotalBytes(), 12000u) << "racy entries";

  // Nor while a page written through a mapping may still be held dirty,
  // as long as the system says; nor at all where it gives no bound.
  const struct {
    const char* name;
    std::optional<int64_t> hold;
  } holds[] = {{"within the hold", 60'000'000'000}, {"no bound", std::nullopt}};
  for (const auto& c : holds) {
    SCOPED_TRACE(c.name);
    TempDir otherCache;
    DigestSettings held = cached_;
    held.cacheFolder = otherCache / "morvalin";
    held.dirtyPageHold = [hold = c.hold] { return hold; };
    MakeHashList(tree_ / "base", held);
    env_.Forget();
    MakeHashList(tree_ / "base", held);
    EXPECT_EQ(env_.TotalBytes(), 12000u);
  }
}

// A writer that keeps a shared mapping of a tmpfs file: its later writes
// land in pages that are never written back, and move no time.
TEST_P(CacheUseTest, AWriteThroughAKeptMappingOnTmpfsIsSeen) {
  struct statfs info {};
  if (statfs("/dev/shm", &info) != 0 || info.f_type != 0x01021994)
    GTEST_SKIP() << "no tmpfs at /dev/shm";
  std::string folder = "/dev/shm/morvalin-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const struct Remove {
    std::string path;
    ~Remove() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } remove{folder};
  const std::string path = folder + "/mapped.dds";
  const size_t size = 8192;
  { std::ofstream(path, std::ios::binary) << Pattern('m', size); }
  const int fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  const struct Unmap {
    void* at;
    size_t size;
    ~Unmap() { munmap(at, size); }
  } unmap{mapped, size};
  auto* bytes = static_cast<char*>(mapped);
  bytes[10] ^= 1;  // the page is now writable through the mapping
  MakeHashList(folder, cached_);
  MakeHashList(folder, cached_);
  std::string error;
  const std::optional<FileIdentity> before = IdentifyPath(path, error);
  ASSERT_TRUE(before) << error;
  bytes[20] ^= 1;
  const std::optional<FileIdentity> after = IdentifyPath(path, error);
  ASSERT_TRUE(after) << error;
  if (*after != *before) GTEST_SKIP() << "this kernel moves the times at every mapped write";
  MakeHashList(folder, cached_);
  EXPECT_EQ(HashListText(), GetFileHash(path) + "\r\n");
}

TEST_P(CacheUseTest, AFileRewrittenWithItsSizeAndTimeRestoredIsReadAgain) {
  const std::string stone = tree_.WriteFile("base/stone.dds", "first content");
  MakeHashList(tree_ / "base", cached_);
  ASSERT_EQ(HashListText(), GetFileHash(stone) + "\r\n");
  struct stat before {};
  ASSERT_EQ(stat(stone.c_str(), &before), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  tree_.WriteFile("base/stone.dds", "other content");
  const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, stone.c_str(), times, 0), 0);

  MakeHashList(tree_ / "base", cached_);
  EXPECT_EQ(HashListText(), GetFileHash(stone) + "\r\n");
}

// A digest planted in the cache for a file that is no duplicate, and that
// the hash list holds: a move run reads the file before it could trash it.
TEST_P(CacheUseTest, AMoveRunTrashesNoFileOnADigestFromTheCache) {
  tree_.WriteFile("base/a.dds", "a");
  MakeHashList(tree_ / "base", cached_);
  const std::string keep = tree_.WriteFile("mods/keep.dds", "b");
  const std::string dup = tree_.WriteFile("mods/dup.dds", "a");
  {
    CacheSettings settings;
    settings.now = Later;
    CacheDatabase cache(*cached_.cacheFolder, settings);
    std::string error;
    const std::optional<FileIdentity> identity = IdentifyPath(keep, error);
    ASSERT_TRUE(identity) << error;
    cache.RecordDigest(*identity, kMd5OfA);
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
  }
  FakeFrontEnd ui;
  ScanForDuplicates(ui, tree_ / "mods", ListsFolder(), ScanMode::Move, cached_, env_);
  EXPECT_TRUE(Exists(keep));
  EXPECT_FALSE(Exists(dup));
  EXPECT_EQ(ReportText(), dup + "\r\n");
  EXPECT_GE(env_.BytesOf(keep), 1u) << "read, not taken from the cache";
  EXPECT_TRUE(ui.warnings.empty());
}

// What rests on what: HashList.db is built through the cache, so a stamp
// that were wrong for a reference file puts a digest in the list that no
// reference file has; a move then trashes the files that have it, each read
// in full, and never one on a digest the cache kept of it.
TEST_P(CacheUseTest, AHashListBuiltThroughTheCacheRestsOnTheReferenceFilesStamps) {
  const std::string reference = tree_.WriteFile("base/reference.dds", Pattern('r', 6000));
  const std::string copy = tree_.WriteFile("mods/copy.dds", Pattern('r', 6000));
  const std::string stranger = tree_.WriteFile("mods/stranger.dds", Pattern('s', 6000));
  MakeHashList(tree_ / "base", cached_);
  {
    CacheSettings settings;
    settings.now = Later;
    CacheDatabase cache(*cached_.cacheFolder, settings);
    std::string error;
    const std::optional<FileIdentity> identity = IdentifyPath(reference, error);
    ASSERT_TRUE(identity) << error;
    cache.RecordDigest(*identity, GetFileHash(stranger));
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
  }
  env_.Forget();
  MakeHashList(tree_ / "base", cached_);
  EXPECT_EQ(HashListText(), GetFileHash(stranger) + "\r\n") << "the planted stamp stood";
  EXPECT_EQ(env_.BytesOf(reference), 0u);

  FakeFrontEnd ui;
  ScanForDuplicates(ui, tree_ / "mods", ListsFolder(), ScanMode::Move, cached_, env_);
  EXPECT_EQ(ReportText(), stranger + "\r\n");
  EXPECT_FALSE(Exists(stranger));
  EXPECT_GE(env_.BytesOf(stranger), 6000u) << "read in full before it went";
  EXPECT_TRUE(Exists(copy));

  // Built from reads alone, the list is the reference tree's.
  MakeHashList(tree_ / "base", digest_);
  EXPECT_EQ(HashListText(), GetFileHash(reference) + "\r\n");
  FakeFrontEnd again;
  ScanForDuplicates(again, tree_ / "mods", ListsFolder(), ScanMode::Move, cached_, env_);
  EXPECT_EQ(ReportText(), copy + "\r\n");
  EXPECT_FALSE(Exists(copy));
}

// What a user sees of a sequence of runs on one tree.
struct Outcome {
  std::string hashList;
  std::vector<std::string> reports;  // paths below the tree
  std::vector<std::string> shown;    // notices, warnings and status texts in order
  std::vector<std::string> left;     // files of the scanned tree after the move
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "list:\n" << outcome.hashList;
  for (const std::string& report : outcome.reports) *out << "report:\n" << report;
  for (const std::string& text : outcome.shown) *out << "shown: " << text << "\n";
  for (const std::string& file : outcome.left) *out << "left: " << file << "\n";
}

// Records notices and warnings in one sequence.
class RecordingFrontEnd final : public FrontEnd {
 public:
  explicit RecordingFrontEnd(std::vector<std::string>& shown) : shown_(shown) {}
  void ShowNotice(const std::string& text) override { shown_.push_back("notice " + text); }
  void ShowWarning(const std::string& text) override { shown_.push_back("warning " + text); }
  void SetStatusText(const std::string& text) override { shown_.push_back("status " + text); }

 private:
  std::vector<std::string>& shown_;
};

// The same tree in each folder given: a hash list's tree and a tree to scan
// with duplicates, files that share only a size or a size and first bytes
// with them, empty files, and a name no list file can hold.
void WriteFixture(TempDir& root) {
  std::vector<std::string> contents;
  contents.reserve(13);
  for (int i = 0; i < 12; ++i)
    contents.push_back(Pattern(static_cast<char>('A' + i), i % 3 == 0 ? 5000 : 300 + 900 * i));
  contents.push_back("");
  for (size_t i = 0; i < contents.size(); ++i)
    root.WriteFile("base/sub" + std::to_string(i % 3) + "/b" + std::to_string(i) + ".dds",
                   contents[i]);
  for (size_t i = 0; i < contents.size(); i += 2)
    root.WriteFile("mods/dup" + std::to_string(i) + ".DDS", contents[i]);
  root.WriteFile("mods/deep/er/size-only.dds", Pattern('z', 5000));
  root.WriteFile("mods/deep/prefix-too.dds",
                 contents[3].substr(0, kPrefixBytes) + Pattern('y', 904));
  root.WriteFile("mods/deep/empty.dds", "");
  root.WriteFile("mods/line\nbreak.dds", contents[1]);
  root.WriteFile("mods/not-a-texture.png", contents[2]);
}

Outcome RunEveryCommand(TempDir& root, const std::string& lists, const DigestSettings& settings,
                        Env& env) {
  Outcome outcome;
  RecordingFrontEnd ui(outcome.shown);
  const auto report = [&] {
    std::string text = ReadWholeFile(lists + "DeleteTextures.txt");
    for (size_t at; (at = text.find(root.Path())) != std::string::npos;)
      text.erase(at, root.Path().size());
    outcome.reports.push_back(text);
  };
  MakeNewHashList(ui, root / "base", lists, settings, env);
  outcome.hashList = ReadWholeFile(lists + "HashList.db");
  ScanForDuplicates(ui, root / "mods", lists, ScanMode::Test, settings, env);
  report();
  // Again: with a cache, the digests of unchanged files come from it.
  MakeNewHashList(ui, root / "base", lists, settings, env);
  ScanForDuplicates(ui, root / "mods", lists, ScanMode::Test, settings, env);
  report();
  ScanForDuplicates(ui, root / "mods", lists, ScanMode::Move, settings, env);
  report();
  for (const auto& entry : fs::recursive_directory_iterator(root / "mods")) {
    if (entry.is_regular_file())
      outcome.left.push_back(entry.path().string().substr(root.Path().size()));
  }
  std::sort(outcome.left.begin(), outcome.left.end());
  for (std::string& text : outcome.shown) {
    for (size_t at; (at = text.find(root.Path())) != std::string::npos;)
      text.erase(at, root.Path().size());
  }
  return outcome;
}

TEST_P(CacheUseTest, EveryCommandGivesWhatReadingEveryFileGives) {
  TempDir readingAll;
  WriteFixture(readingAll);
  const Outcome expected = RunEveryCommand(readingAll, ListsFolder(), digest_, env_);
  const uint64_t bytesReadingAll = env_.TotalBytes();
  ASSERT_EQ(expected.reports.size(), 3u);
  ASSERT_NE(expected.reports[0], "");
  ASSERT_FALSE(expected.left.empty());

  // An empty cache, then one that knows the list's contents and the files.
  TempDir cached;
  WriteFixture(cached);
  env_.Forget();
  EXPECT_EQ(RunEveryCommand(cached, ListsFolder(), cached_, env_), expected);
  EXPECT_LT(env_.TotalBytes(), bytesReadingAll) << "the cache spared reads";

  // A cache that cannot be used: the same, and said once after each notice.
  TempDir broken;
  WriteFixture(broken);
  DigestSettings unusable = digest_;
  unusable.cacheFolder = broken.WriteFile("a-file-not-a-folder", "");
  Outcome withProblem = RunEveryCommand(broken, ListsFolder(), unusable, env_);
  std::vector<std::string> problems;
  std::erase_if(withProblem.shown, [&](const std::string& text) {
    const bool problem = text.starts_with(std::string("warning ") + kCacheProblemPrefix);
    if (problem) problems.push_back(text);
    return problem;
  });
  EXPECT_EQ(withProblem, expected);
  EXPECT_EQ(problems.size(), 5u) << "once for each run";
}

// Two instances writing one cache at once: both finish as without it, and
// the cache afterwards knows what was read.
TEST_P(CacheUseTest, TwoProcessesAtOnceShareTheCache) {
  for (int i = 0; i < 200; ++i)
    tree_.WriteFile("base/t" + std::to_string(i) + ".dds", Pattern(static_cast<char>(i), 3000));
  MakeHashList(tree_ / "base", digest_);
  const std::string readingAll = HashListText();

  TempDir lists[2];
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      int status = 1;
      try {
        FakeFrontEnd ui;
        MakeNewHashList(ui, tree_ / "base", lists[i].Path() + "/", cached_);
        // The one holding the file may keep the other from writing: said,
        // and nothing else.
        status = std::all_of(ui.warnings.begin(), ui.warnings.end(),
                             [](const std::string& text) {
                               return text.starts_with(kCacheProblemPrefix) &&
                                      text.ends_with("is in use by another program");
                             })
                     ? 0
                     : 3;
      } catch (...) {
        status = 2;
      }
      _exit(status);
    }
  }
  for (const pid_t child : children) {
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_EQ(ReadWholeFile(lists[0] / "HashList.db"), readingAll);
  EXPECT_EQ(ReadWholeFile(lists[1] / "HashList.db"), readingAll);
  env_.Forget();
  MakeHashList(tree_ / "base", cached_);
  EXPECT_EQ(HashListText(), readingAll);
  EXPECT_TRUE(lastWarnings_.empty()) << lastWarnings_.front();
  EXPECT_EQ(env_.TotalBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Readers, CacheUseTest, ::testing::ValuesIn(EveryReader()),
                         DigestSettingName);

}  // namespace
}  // namespace morvalin::testing
