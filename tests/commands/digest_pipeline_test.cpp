#include "scan/batch/digest_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command_fixture.h"
#include "commands/command_steps.h"
#include "commands/duplicate_scan.h"
#include "commands/make_hash_list.h"
#include "platform/errors.h"
#include "platform/real_location.h"
#include "platform/trash.h"
#include "scan/batch/device_probes.h"
#include "scan/batch/look_before_reading.h"
#include "scan/batch/read_shortcuts.h"
#include "scan/digest/get_file_hash.h"
#include "scan/search/find_files.h"
#include "support/trash_home.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::DigestingCommandTest;
using testing::FakeFrontEnd;
using testing::TempDir;

// Every test of the order and the stop rules runs with both ways of reading.
class DigestPipelineTest : public ::testing::TestWithParam<ReadOrder> {
 protected:
  PipelineOptions Workers(unsigned count) const {
    PipelineOptions options;
    options.workers = count;
    options.order = GetParam();
    return options;
  }
};

std::string OrderName(const ::testing::TestParamInfo<ReadOrder>& info) {
  return info.param == ReadOrder::OneFileAfterAnother ? "OneFileAfterAnother" : "ManyFilesAtOnce";
}

INSTANTIATE_TEST_SUITE_P(BothOrders, DigestPipelineTest,
                         ::testing::Values(ReadOrder::OneFileAfterAnother,
                                           ReadOrder::ManyFilesAtOnce),
                         OrderName);

TEST(ReadOrderFor, FilesInMemoryAreReadManyAtOnceWhateverTheDiskSaid) {
  TStringList files;
  for (int i = 0; i < 100; ++i) files.Add("f" + std::to_string(i));
  struct Case {
    DiskKind kind;
    std::set<std::string> notCached;
    ReadOrder expected;
  };
  const Case cases[] = {
      {DiskKind::Rotational, {}, ReadOrder::ManyFilesAtOnce},
      {DiskKind::Unknown, {}, ReadOrder::ManyFilesAtOnce},
      {DiskKind::Rotational, {"f0"}, ReadOrder::OneFileAfterAnother},   // the first
      {DiskKind::Unknown, {"f99"}, ReadOrder::OneFileAfterAnother},     // the last
      {DiskKind::Rotational, {"f42"}, ReadOrder::OneFileAfterAnother},  // one between
      {DiskKind::SolidState, {"f0", "f99"}, ReadOrder::ManyFilesAtOnce},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    const ReadOrder order = ReadOrderFor(c.kind, files, [&](const std::string& path) {
      asked.push_back(path);
      return c.notCached.count(path) == 0;
    });
    EXPECT_EQ(order, c.expected) << "not cached: "
                                 << (c.notCached.empty() ? "" : *c.notCached.begin());
    EXPECT_LE(asked.size(), 8u);
    if (c.kind == DiskKind::SolidState) {
      EXPECT_TRUE(asked.empty());
    }
  }
  // Spread: the first, the last and six between, each once.
  std::vector<std::string> asked;
  ReadOrderFor(DiskKind::Rotational, files, [&](const std::string& path) {
    asked.push_back(path);
    return true;
  });
  EXPECT_EQ(asked,
            (std::vector<std::string>{"f0", "f14", "f28", "f42", "f56", "f70", "f84", "f99"}));
  EXPECT_EQ(
      ReadOrderFor(DiskKind::Rotational, TStringList(), [](const std::string&) { return true; }),
      ReadOrder::OneFileAfterAnother);
}

TEST_P(DigestPipelineTest, ResultsComeInSearchOrderWithManyWorkers) {
  TempDir dir;
  TStringList files;
  for (int i = 0; i < 120; ++i) {
    // Sizes from 0 to several reads, so workers finish out of order.
    const size_t size = static_cast<size_t>((i * 7919) % 5 == 0 ? (i * 37001) % 3000000 : i);
    files.Add(
        dir.WriteFile("f" + std::to_string(i) + ".dds", std::string(size, char('a' + i % 26))));
  }
  CommandMonitor monitor;
  PipelineOptions options = Workers(8);
  options.readPoolBytes = 1 << 20;  // smaller than the longest files
  options.maxFilesAhead = 16;
  options.maxBytesAhead = 1 << 20;
  DigestPipeline pipeline(files, monitor, options);
  for (int i = 0; i < files.Count(); ++i) EXPECT_EQ(pipeline.Next(), GetFileHash(files[i])) << i;
  const ProgressSnapshot progress = monitor.Snapshot();
  EXPECT_EQ(progress.filesDone, 120u);
  EXPECT_EQ(progress.bytesDone, progress.bytesTotal);
}

TEST_P(DigestPipelineTest, LanesKeepGoingWhileTheHeadFileIsLong) {
  // The first file needs many reads while the small ones behind it fill the
  // window ahead; the lane holding the first file must not be starved, nor
  // wait for a reader that waits for room ahead.
  TempDir dir;
  TStringList files;
  files.Add(dir.WriteFile("long.dds", std::string(6 << 20, 'L')));
  for (int i = 0; i < 100; ++i) files.Add(dir.WriteFile(std::to_string(i) + ".dds", "small"));
  for (Md5Kernel kernel : kAllMd5Kernels) {
    if (!Md5KernelSupported(kernel)) continue;
    for (unsigned workers : {1u, 2u}) {
      CommandMonitor monitor;
      PipelineOptions options = Workers(workers);
      options.kernel = kernel;
      options.maxFilesAhead = 4;
      if (GetParam() == ReadOrder::ManyFilesAtOnce) {
        options.worker = [kernel](DigestJobs& jobs) {
          DigestJobsMultiBuffer(jobs, kernel, 64 * 1024);
        };
      }
      DigestPipeline pipeline(files, monitor, options);
      EXPECT_EQ(pipeline.Next(), GetFileHash(files[0])) << Md5KernelName(kernel);
      for (int i = 1; i < files.Count(); ++i)
        ASSERT_EQ(pipeline.Next(), "eb5c1399a871211c7e7ed732d15e3a8b") << i;
    }
  }
}

TEST_P(DigestPipelineTest, FailingFileSurfacesAtItsOwnPlace) {
  TempDir dir;
  TStringList files;
  files.Add(dir.WriteFile("a.dds", "a"));
  files.Add(dir / "missing.dds");
  files.Add(dir.WriteFile("c.dds", "abc"));
  CommandMonitor monitor;
  DigestPipeline pipeline(files, monitor, Workers(3));
  EXPECT_EQ(pipeline.Next(), testing::kMd5OfA);
  EXPECT_THROW(pipeline.Next(), EFOpenError);
  EXPECT_EQ(pipeline.Next(), testing::kMd5OfAbc);
}

// Decides by the file's name as the cache and the list would by its
// identity, size and first bytes: "cached" files take a digest, "size"
// files pass over, the rest are judged by their first bytes.
class NamedShortcuts final : public ReadShortcuts {
 public:
  static constexpr const char* kCachedDigest = "0123456789abcdef0123456789abcdef";
  NamedShortcuts(std::set<uint64_t> wanted, bool mayDecide)
      : wanted_(std::move(wanted)), mayDecide_(mayDecide) {}
  bool MayDecideUnread() const override { return mayDecide_; }
  Plan BeforeReading(const ReadableFile& file, FileDigest& result) override {
    if (!mayDecide_) return Plan::ReadInFull;
    const std::string name = fs::path(file.Path()).filename().string();
    if (name.starts_with("cached")) {
      result.digest = kCachedDigest;
      result.identity = file.Identity();
      result.source = DigestSource::FromCache;
      return Plan::Decided;
    }
    if (name.starts_with("size")) {
      result = PassedOverResult(file, DigestSource::PassedBySize);
      return Plan::Decided;
    }
    return Plan::ReadPrefixFirst;
  }
  bool PrefixMayMatch(uint64_t, uint64_t prefix) override {
    ++judged;
    return wanted_.count(prefix) > 0;
  }
  bool WantsPrefix() const override { return false; }
  void Learn(const FileDigest&) override {}

  std::atomic<size_t> judged{0};  // first bytes judged

 private:
  const std::set<uint64_t> wanted_;
  const bool mayDecide_;
};

// Counts each file's opens; the first open of a "flaky" file fails, and
// every open of a "broken" one.
class CountedOpens final : public EnvWrapper {
 public:
  CountedOpens() : EnvWrapper(Env::Default()) {}
  std::unique_ptr<ReadableFile> NewReadableFile(const std::string& path) override {
    int opens = 0;
    {
      std::lock_guard lock(mutex_);
      opens = ++opens_[path];
    }
    const std::string name = fs::path(path).filename().string();
    if (name.starts_with("broken") || (name.starts_with("flaky") && opens == 1))
      throw EFOpenError(path, "Input/output error");
    return EnvWrapper::NewReadableFile(path);
  }
  int Opens(const std::string& path) {
    std::lock_guard lock(mutex_);
    return opens_[path];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> opens_;
};

// Files that need no reading are settled while the sizes are taken, many
// at once, and never reach a reader; the rest are read as before, each
// error in its place. Enough files for the look to run on several threads.
TEST_P(DigestPipelineTest, FilesSettledBeforeReadingAreOpenedOnceAndNeverRead) {
  struct Kind {
    const char* name;
    size_t size;
    bool wanted;  // its first bytes are a listed content's
    DigestSource source;
  };
  const Kind kinds[] = {
      {"cached", 5000, true, DigestSource::FromCache},
      {"size", 5000, true, DigestSource::PassedBySize},
      {"prefix-no", 9000, false, DigestSource::PassedByPrefix},
      {"prefix-yes", 9000, true, DigestSource::ReadInFull},
      {"flaky", 7000, true, DigestSource::ReadInFull},
      {"broken", 10, true, DigestSource::ReadInFull},
      {"empty", 0, true, DigestSource::ReadInFull},
      {"short-no", 100, false, DigestSource::PassedByPrefix},
      {"short-yes", 100, true, DigestSource::ReadInFull},
  };
  constexpr size_t kRounds = 40;
  TempDir dir;
  TStringList files;
  std::set<uint64_t> wanted;
  for (size_t round = 0; round < kRounds; ++round) {
    for (const Kind& kind : kinds) {
      std::string content(kind.size, '\0');
      const size_t seed = round * std::size(kinds) + static_cast<size_t>(&kind - kinds);
      uint64_t x = seed + 1;
      for (char& c : content) {
        x = x * 6364136223846793005u + 1442695040888963407u;
        c = static_cast<char>(x >> 56);
      }
      const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
      if (kind.wanted) wanted.insert(PrefixValueOf(bytes, std::min(content.size(), kPrefixBytes)));
      files.Add(dir.WriteFile(std::string(kind.name) + std::to_string(round) + ".dds", content));
    }
  }
  for (const bool mayDecide : {true, false}) {
    SCOPED_TRACE(mayDecide ? "may decide" : "reads everything");
    NamedShortcuts shortcuts(wanted, mayDecide);
    CountedOpens env;
    CommandMonitor monitor;
    PipelineOptions options = Workers(4);
    options.shortcuts = &shortcuts;
    DigestPipeline pipeline(files, monitor, options, env);
    uint64_t prefixBytes = 0;
    for (int i = 0; i < files.Count(); ++i) {
      const Kind& kind = kinds[static_cast<size_t>(i) % std::size(kinds)];
      const std::string& path = files[i];
      SCOPED_TRACE(path);
      const DigestSource expected = mayDecide ? kind.source : DigestSource::ReadInFull;
      const std::string_view name = kind.name;
      // A flaky file fails the first open only: the look's when there is
      // one, else its reader's.
      if (name == "broken" || (name == "flaky" && !mayDecide)) {
        EXPECT_THROW(pipeline.NextFile(), EFOpenError);
        continue;
      }
      const FileDigest result = pipeline.NextFile();
      EXPECT_EQ(result.source, expected);
      const std::string digest = expected == DigestSource::ReadInFull  ? GetFileHash(path)
                                 : expected == DigestSource::FromCache ? shortcuts.kCachedDigest
                                                                       : "";
      EXPECT_EQ(result.digest, digest);
      if (expected == DigestSource::PassedByPrefix)
        prefixBytes += std::min(kind.size, kPrefixBytes);
      // Settled ones once, by the look; the rest once more by their reader
      // (a flaky one's failed first open included); without shortcuts that
      // may decide, only the reader opens.
      const int opens = !mayDecide ? 1 : kind.source == DigestSource::ReadInFull ? 2 : 1;
      EXPECT_EQ(env.Opens(path), opens);
    }
    const ProgressSnapshot progress = monitor.Snapshot();
    EXPECT_EQ(progress.filesFromCache, mayDecide ? kRounds : 0);
    EXPECT_EQ(progress.filesPassedOver, mayDecide ? 3 * kRounds : 0);
    // What the look read of the files it passed over, and each file read
    // in full whole, once.
    uint64_t readInFull = 0;
    for (const Kind& kind : kinds) {
      const DigestSource source = mayDecide ? kind.source : DigestSource::ReadInFull;
      const std::string_view name = kind.name;
      if (source == DigestSource::ReadInFull && name != "broken" && (mayDecide || name != "flaky"))
        readInFull += kind.size * kRounds;
    }
    EXPECT_EQ(progress.bytesDone, readInFull + (mayDecide ? prefixBytes : 0));
    // Once for each file neither settled by its name nor failing every
    // open: by the look, or by the reader of a file the look could not
    // open. One the look matched is read in full without a second look.
    EXPECT_EQ(shortcuts.judged, mayDecide ? 6 * kRounds : 0);
  }
}

// The look opens the files of a long row of one folder through the Env's
// FilesOf, those of a short row by their paths; where FilesOf's opens fail,
// the readers open the files again and the outcomes are the same.
TEST(DigestPipelineLook, LongRowsOfOneFolderAreOpenedThroughItsFiles) {
  class FolderOpens final : public EnvWrapper {
   public:
    explicit FolderOpens(bool fail) : EnvWrapper(Env::Default()), fail_(fail) {}
    std::unique_ptr<FolderFiles> FilesOf(const std::string& folder) override {
      class Files final : public FolderFiles {
       public:
        Files(FolderOpens& env, std::unique_ptr<FolderFiles> target)
            : env_(env), target_(std::move(target)) {}
        std::unique_ptr<ReadableFile> Open(const std::string& name,
                                           const std::string& path) override {
          ++env_.opensByName;
          if (env_.fail_) throw EFOpenError(path, "Input/output error");
          return target_->Open(name, path);
        }

       private:
        FolderOpens& env_;
        std::unique_ptr<FolderFiles> target_;
      };
      folders.push_back(fs::path(folder).filename().string());
      return std::make_unique<Files>(*this, OpenFolderFiles(folder));
    }
    std::vector<std::string> folders;
    int opensByName = 0;

   private:
    const bool fail_;
  };
  TempDir dir;
  TStringList files;
  for (const auto& [folder, count] : {std::pair{"long", 12}, std::pair{"short", 3}}) {
    dir.MakeDir(folder);
    for (int i = 0; i < count; ++i) {
      files.Add(dir.WriteFile(std::string(folder) + "/cached" + std::to_string(i) + ".dds", "x"));
    }
  }
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "opens by name fail" : "opens by name work");
    NamedShortcuts shortcuts({}, true);
    FolderOpens env(fail);
    CommandMonitor monitor;
    PipelineOptions options;
    options.shortcuts = &shortcuts;
    DigestPipeline pipeline(files, monitor, options, env);
    for (int i = 0; i < files.Count(); ++i) {
      const FileDigest result = pipeline.NextFile();
      EXPECT_EQ(result.source, DigestSource::FromCache) << files[i];
      EXPECT_EQ(result.digest, NamedShortcuts::kCachedDigest) << files[i];
    }
    EXPECT_EQ(env.folders, std::vector<std::string>{"long"});
    EXPECT_EQ(env.opensByName, 12);
  }
}

TEST(DeviceProbes, ASeekPenaltyIsSeenInTheReadsThatWaitedForTheDevice) {
  using std::chrono::microseconds;
  struct Case {
    size_t fromMemory;  // shorter than a wait for the device
    size_t quick;       // waited, but far less than a seek
    size_t slow;        // as long as a seek
    bool noSeekPenalty;
    bool seekPenalty;  // shown already, whatever reads follow
  };
  const Case cases[] = {
      {0, 0, 0, false, false},                        // nothing read
      {1000, kProbesToJudgeBy - 1, 0, false, false},  // too few waited
      {0, kProbesToJudgeBy, 0, true, false},
      {0, 28, 4, true, false},  // one in eight may wait as long
      {0, 27, 5, false, true},
      {0, 0, 4, false, false},  // more quick ones may follow
      {0, 0, 5, false, true},
      {0, 60, 8, true, false},
      {0, 0, 100, false, true},  // a rotating disk
  };
  for (const Case& c : cases) {
    DeviceProbes probes;
    for (size_t i = 0; i < c.fromMemory; ++i) probes.Took(microseconds(5));
    for (size_t i = 0; i < c.quick; ++i) probes.Took(microseconds(150));
    for (size_t i = 0; i < c.slow; ++i) probes.Took(microseconds(9000));
    EXPECT_EQ(probes.ShowNoSeekPenalty(), c.noSeekPenalty)
        << c.fromMemory << " from memory, " << c.quick << " quick, " << c.slow << " slow";
    EXPECT_EQ(probes.ShowSeekPenalty(), c.seekPenalty)
        << c.fromMemory << " from memory, " << c.quick << " quick, " << c.slow << " slow";
  }
}

// A disk that says it rotates is read one file after another, unless the
// reads of first bytes before the reading (the look's, or without a look
// the first files' own) showed it answer as one without seek penalty; the
// results are those of either order.
TEST(DigestPipelineOrder, TheProbesOfFirstBytesMayShowADiskThatDoesNotSeek) {
  // Each read takes `wait` on the clock of the thread that makes it, a clock
  // that only these reads move: the probes see the device's answer, never how
  // busy the machine is.
  class SlowDevice final : public EnvWrapper {
   public:
    explicit SlowDevice(std::chrono::microseconds wait) : EnvWrapper(Env::Default()), wait_(wait) {}
    std::unique_ptr<ReadableFile> NewReadableFile(const std::string& path) override {
      class Waiting final : public ReadableFileWrapper {
       public:
        Waiting(std::unique_ptr<ReadableFile> target, std::chrono::microseconds wait)
            : ReadableFileWrapper(std::move(target)), wait_(wait) {}
        size_t Read(void* buffer, size_t count) override {
          ThreadClock() += wait_;
          return ReadableFileWrapper::Read(buffer, count);
        }

       private:
        const std::chrono::microseconds wait_;
      };
      return std::make_unique<Waiting>(EnvWrapper::NewReadableFile(path), wait_);
    }
    std::chrono::steady_clock::time_point Now() override {
      return std::chrono::steady_clock::time_point(ThreadClock());
    }

   private:
    static std::chrono::steady_clock::duration& ThreadClock() {
      thread_local std::chrono::steady_clock::duration clock{};
      return clock;
    }
    const std::chrono::microseconds wait_;
  };
  TempDir dir;
  TStringList files;
  std::set<uint64_t> wanted;
  for (size_t i = 0; i < 2 * kProbesToJudgeBy; ++i) {
    const std::string content(6000, static_cast<char>('a' + i % 26));
    // Every other file may be a duplicate by its first bytes.
    if (i % 2 == 0) {
      wanted.insert(PrefixValueOf(reinterpret_cast<const uint8_t*>(content.data()), kPrefixBytes));
    }
    files.Add(dir.WriteFile("prefix" + std::to_string(i) + ".dds", content));
  }
  struct Case {
    std::chrono::microseconds wait;
    bool orderByProbes;
    bool look;
    ReadOrder expected;
  };
  const Case cases[] = {
      {std::chrono::microseconds(200), true, true, ReadOrder::ManyFilesAtOnce},
      {std::chrono::microseconds(200), false, true, ReadOrder::OneFileAfterAnother},
      {std::chrono::microseconds(6000), true, true, ReadOrder::OneFileAfterAnother},
      {std::chrono::microseconds(200), true, false, ReadOrder::ManyFilesAtOnce},
      {std::chrono::microseconds(200), false, false, ReadOrder::OneFileAfterAnother},
      {std::chrono::microseconds(6000), true, false, ReadOrder::OneFileAfterAnother},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.wait.count() << (c.look ? " look" : " no look"));
    NamedShortcuts shortcuts(wanted, true);
    SlowDevice env(c.wait);
    CommandMonitor monitor;
    PipelineOptions options;
    options.order = ReadOrder::OneFileAfterAnother;
    options.orderByProbes = c.orderByProbes;
    if (c.look) options.shortcuts = &shortcuts;
    DigestPipeline pipeline(files, monitor, options, env);
    EXPECT_EQ(pipeline.Order(), c.expected);
    for (int i = 0; i < files.Count(); ++i) {
      const FileDigest result = pipeline.NextFile();
      EXPECT_EQ(result.digest, i % 2 == 0 || !c.look ? GetFileHash(files[i]) : "") << i;
    }
  }
}

// Only the system's word that the disk rotates is open to the probes: not a
// kind the user gave, nor one the system cannot tell (shares, FUSE).
TEST(DigestPipelineOrder, OnlyADiskThatSaysItRotatesIsJudgedByTheProbes) {
  class DiskSays final : public EnvWrapper {
   public:
    explicit DiskSays(DiskKind kind) : EnvWrapper(Env::Default()), kind_(kind) {}
    DiskKind DiskKindOf(const std::string&) override { return kind_; }
    bool FileLooksCached(const std::string&) override { return false; }

   private:
    const DiskKind kind_;
  };
  TStringList files;
  files.Add("/nowhere/a.dds");
  struct Case {
    DiskKind said;
    std::optional<DiskKind> given;
    bool orderByProbes;
  };
  const Case cases[] = {
      {DiskKind::Rotational, std::nullopt, true},
      {DiskKind::Unknown, std::nullopt, false},
      {DiskKind::SolidState, std::nullopt, false},
      {DiskKind::Rotational, DiskKind::Rotational, false},
  };
  for (const Case& c : cases) {
    DiskSays env(c.said);
    DigestSettings settings;
    settings.disk = c.given;
    const PipelineOptions options = DigestOptionsFor(settings, "/nowhere", files, env);
    EXPECT_EQ(options.orderByProbes, c.orderByProbes) << static_cast<int>(c.said);
  }
}

TEST_P(DigestPipelineTest, CancelStopsEvenWhenResultsAreReady) {
  TempDir dir;
  TStringList files;
  for (int i = 0; i < 4; ++i) files.Add(dir.WriteFile(std::to_string(i) + ".dds", "x"));
  CommandMonitor monitor;
  DigestPipeline pipeline(files, monitor, Workers(2));
  EXPECT_NO_THROW(pipeline.Next());
  monitor.RequestCancel();
  EXPECT_THROW(pipeline.Next(), ECancelled);
}

// Before the first file is read, every file's size is asked, one look-up
// each, which on a distant share takes a while for many files: a cancel
// then ends the pipeline before it asks for the rest, and no file is read.
TEST_P(DigestPipelineTest, ACancelWhileTheSizesAreTakenStopsBeforeTheRest) {
  class CancelAtThirdSize final : public EnvWrapper {
   public:
    explicit CancelAtThirdSize(CommandMonitor& monitor)
        : EnvWrapper(Env::Default()), monitor_(monitor) {}
    uint64_t FileSizeOrZero(const std::string& path) override {
      if (++sized == 3) monitor_.RequestCancel();
      return EnvWrapper::FileSizeOrZero(path);
    }
    std::unique_ptr<ReadableFile> NewReadableFile(const std::string& path) override {
      ++opened;
      return EnvWrapper::NewReadableFile(path);
    }
    std::atomic<int> sized{0};
    std::atomic<int> opened{0};

   private:
    CommandMonitor& monitor_;
  };
  TempDir dir;
  TStringList files;
  for (int i = 0; i < 50; ++i) files.Add(dir.WriteFile(std::to_string(i) + ".dds", "x"));
  CommandMonitor monitor;
  CancelAtThirdSize env(monitor);
  EXPECT_THROW(DigestPipeline(files, monitor, Workers(2), env), ECancelled);
  EXPECT_EQ(env.sized, 3);
  EXPECT_EQ(env.opened, 0);
}

// The sizes are shared out among threads, a few files at a time: each size
// must land at its own file, across the claims' edges and with one thread
// or many.
class SizeFromName final : public EnvWrapper {
 public:
  SizeFromName() : EnvWrapper(Env::Default()) {}
  uint64_t FileSizeOrZero(const std::string& path) override {
    const int looked = ++sized;
    if (looked == cancelAt) monitor->RequestCancel();
    if (looked == failAt) throw std::bad_alloc();
    return std::stoull(path.substr(path.rfind('/') + 1));
  }
  std::atomic<int> sized{0};
  int cancelAt = 0;
  int failAt = 0;
  CommandMonitor* monitor = nullptr;
};

TStringList NumberedFiles(int count) {
  TStringList files;
  for (int i = 0; i < count; ++i) files.Add("/none/" + std::to_string(i * 7 + 1));
  return files;
}

TEST(FileSizesOf, EachSizeIsThatOfItsOwnFile) {
  for (const int count : {0, 1, 63, 64, 65, 1500, 20000}) {
    SCOPED_TRACE(count);
    SizeFromName env;
    CommandMonitor monitor;
    const std::vector<uint64_t> sizes = FileSizesOf(NumberedFiles(count), monitor, env);
    ASSERT_EQ(sizes.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) ASSERT_EQ(sizes[i], static_cast<uint64_t>(i * 7 + 1)) << i;
    EXPECT_EQ(env.sized, count) << "each file looked up once";
  }
}

// A stop ends every thread at its next look-up; a failure in one thread
// ends the others once it is caught (the throw itself takes a while), and
// reaches the caller.
TEST(FileSizesOf, AStopOrAFailureEndsEveryThread) {
  constexpr int kFiles = 200000;
  constexpr int kAt = 100;
  // One look-up in hand per thread may still finish.
  constexpr int kMostThreads = 16;
  {
    SizeFromName env;
    CommandMonitor monitor;
    env.monitor = &monitor;
    env.cancelAt = kAt;
    EXPECT_THROW(FileSizesOf(NumberedFiles(kFiles), monitor, env), ECancelled);
    EXPECT_LE(env.sized, kAt + kMostThreads);
  }
  {
    SizeFromName env;
    CommandMonitor monitor;
    env.failAt = kAt;
    EXPECT_THROW(FileSizesOf(NumberedFiles(kFiles), monitor, env), std::bad_alloc);
    EXPECT_LT(env.sized, kFiles / 2);
  }
}

// Every worker stuck on a file the disk does not give (a slow or stalled
// disk): the command waiting for it still hears the cancel at once, whether
// it was asked for or set by a signal handler, and the disk is not waited
// for.
TEST_P(DigestPipelineTest, ACancelReachesTheCommandWhileEveryWorkerWaitsOnTheDisk) {
  // The flag for a signal handler is handed out once, and set later.
  const struct {
    const char* way;
    std::function<std::function<void()>(CommandMonitor&)> cancelFor;
  } ways[] = {
      {"asked for",
       [](CommandMonitor& monitor) {
         return std::function<void()>([&monitor] { monitor.RequestCancel(); });
       }},
      {"set by a signal handler",
       [](CommandMonitor& monitor) {
         return std::function<void()>([&flag = monitor.CancelFlag()] { flag.store(true); });
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    TempDir dir;
    TStringList files;
    files.Add(dir.WriteFile("slow.dds", "x"));
    CommandMonitor monitor;
    const std::function<void()> cancel = way.cancelFor(monitor);
    std::mutex mutex;
    std::condition_variable changed;
    bool taken = false;
    bool diskAnswered = false;
    PipelineOptions options = Workers(1);
    options.worker = [&](DigestJobs& jobs) {
      size_t index = 0;
      std::string path;
      if (!jobs.Take(index, path, false)) return;
      std::unique_lock lock(mutex);
      taken = true;
      changed.notify_all();
      // The disk answers once the test lets it, or after a long while, so
      // that a command that waits for it fails the test instead of hanging.
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return diskAnswered; });
      diskAnswered = true;
      lock.unlock();
      jobs.Finish(index, FileDigest{});
    };
    DigestPipeline pipeline(files, monitor, options);
    std::thread canceller([&] {
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return taken; });
      }
      // Most likely once the command waits; a cancel before is heard too.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      cancel();
    });
    EXPECT_THROW(pipeline.NextFile(), ECancelled);
    canceller.join();
    std::lock_guard lock(mutex);
    EXPECT_FALSE(diskAnswered) << "the command waited for the disk";
    diskAnswered = true;
    changed.notify_all();
  }
}

// Passes a worker's calls on to the pipeline, and makes `path` grow once the
// first bytes have been read: a file written to while it is digested.
class GrowingWhileRead final : public DigestJobs {
 public:
  GrowingWhileRead(DigestJobs& jobs, std::string path) : jobs_(jobs), path_(std::move(path)) {}
  bool Take(size_t& index, std::string& path, bool holding) override {
    return jobs_.Take(index, path, holding);
  }
  void Finish(size_t index, FileDigest result) override { jobs_.Finish(index, std::move(result)); }
  void Fail(size_t index, std::exception_ptr error) override {
    jobs_.Fail(index, std::move(error));
  }
  bool MayRead() override { return jobs_.MayRead(); }
  void BytesRead(size_t count) override {
    if (!grown_.exchange(true)) std::ofstream(path_, std::ios::app) << "more";
    jobs_.BytesRead(count);
  }

 private:
  DigestJobs& jobs_;
  const std::string path_;
  std::atomic<bool> grown_{false};
};

TEST(DigestPipeline, EachResultCarriesTheFileReadAndWhetherItChangedMeanwhile) {
  for (Md5Kernel kernel : kAllMd5Kernels) {
    if (!Md5KernelSupported(kernel)) continue;
    SCOPED_TRACE(Md5KernelName(kernel));
    TempDir dir;
    TStringList files;
    // Longer than one read, so it grows before its end is reached.
    files.Add(dir.WriteFile("growing.dds", std::string(3 << 20, 'g')));
    files.Add(dir.WriteFile("steady.dds", "abc"));
    std::error_code ec;
    fs::create_symlink(dir / "steady.dds", dir / "link.dds", ec);
    files.Add(dir / "link.dds");
    CommandMonitor monitor;
    PipelineOptions options;
    options.workers = 1;
    options.worker = [&](DigestJobs& jobs) {
      GrowingWhileRead growing(jobs, files[0]);
      DigestJobsMultiBuffer(growing, kernel);
    };
    DigestPipeline pipeline(files, monitor, options);
    std::string error;
    const FileDigest grown = pipeline.NextFile();
    EXPECT_TRUE(grown.changedWhileRead);
    EXPECT_EQ(grown.identity.size, uint64_t{3} << 20) << "as it was when opened";
    EXPECT_NE(grown.identity, IdentifyPath(files[0], error));

    const FileDigest steady = pipeline.NextFile();
    EXPECT_EQ(steady.digest, testing::kMd5OfAbc);
    EXPECT_FALSE(steady.changedWhileRead);
    EXPECT_EQ(steady.identity, IdentifyPath(files[1], error));
    EXPECT_EQ(steady.identity.size, 3u);
    // A link is read, and known, by its target.
    const FileDigest linked = pipeline.NextFile();
    EXPECT_FALSE(linked.changedWhileRead);
    EXPECT_EQ(linked.identity, steady.identity);
  }
}

class PipelineCommandTest : public DigestingCommandTest {
 protected:
  // `count` textures that are all in the hash list, in one folder.
  TStringList MakeDuplicates(int count) {
    for (int i = 0; i < count; ++i) tree_.WriteFile("t" + std::to_string(i) + ".dds", "abc");
    data_.WriteFile("HashList.db", std::string(testing::kMd5OfAbc) + "\r\n");
    TStringList order;
    FindFiles(order, tree_.Path(), "*.dds");
    return order;
  }
  // The report of the first `count` files of `order`, sorted.
  static std::string ReportOf(const TStringList& order, int count) {
    TStringList listed;
    for (int i = 0; i < count; ++i) listed.Add(order[i]);
    listed.Sort();
    std::string text;
    for (int i = 0; i < listed.Count(); ++i) text += listed[i] + "\r\n";
    return text;
  }
  // Files of `order` that have left their place form a prefix of it.
  int MovedPrefix(const TStringList& order) {
    int moved = 0;
    while (moved < order.Count() && !Exists(order[moved])) ++moved;
    for (int i = moved; i < order.Count(); ++i) EXPECT_TRUE(Exists(order[i])) << order[i];
    return moved;
  }
};

TEST_P(PipelineCommandTest, FirstFailingFileStopsMovesAfterItWithManyWorkers) {
  TStringList order = MakeDuplicates(60);
  // Break the file at position 25 of the search order.
  fs::remove(order[25]);
  fs::create_symlink(tree_ / "nowhere", order[25]);
  FakeFrontEnd ui;
  DigestSettings digest = digest_;
  digest.workers = 8;
  EXPECT_THROW(ScanForDuplicates(ui, tree_.Path(), ListsFolder(), ScanMode::Move, digest),
               EFOpenError);
  for (int i = 0; i < 25; ++i) EXPECT_FALSE(Exists(order[i])) << order[i];
  EXPECT_EQ(MovedPrefix(order), 25);
  EXPECT_EQ(ReportText(), ReportOf(order, 25)) << "the report lists what had gone";
}

// Cancelled once the tenth duplicate has gone, while the workers are still
// digesting the files after it: the ten stay in the trash, nothing after
// them goes, and the report lists the ten.
TEST_P(PipelineCommandTest, CancelKeepsEarlierMovesAndListsThem) {
  TStringList order = MakeDuplicates(300);
  data_.WriteFile("DeleteTextures.txt", "old\r\n");
  FakeFrontEnd ui;
  testing::CancelAfterMoves env(ui, 10);
  try {
    ScanForDuplicates(ui, tree_.Path(), ListsFolder(), ScanMode::Move, digest_, env);
    ADD_FAILURE() << "the run went through";
  } catch (const ECancelled& e) {
    EXPECT_EQ(std::string(e.what()), std::string("Cancelled. 10 files had already gone to the ") +
                                         kTrashName +
                                         "; DeleteTextures.txt lists the 10 duplicates found "
                                         "before the stop");
  }
  EXPECT_EQ(MovedPrefix(order), 10);
  EXPECT_EQ(ReportText(), ReportOf(order, 10));
  EXPECT_TRUE(ui.notices.empty());
}

TEST_P(PipelineCommandTest, CancelledHashListCommandWritesNothing) {
  data_.WriteFile("HashList.db", "old\r\n");
  tree_.WriteFile("a.dds", "a");
  // Cancelled before the command starts, once the folder is chosen: the
  // cancel stands, and nothing is read.
  FakeFrontEnd ui;
  ui.Monitor().RequestCancel();
  EXPECT_THROW(MakeNewHashList(ui, tree_.Path(), ListsFolder(), digest_), ECancelled);
  EXPECT_EQ(HashListText(), "old\r\n");
  EXPECT_TRUE(ui.statusTexts.empty());
  EXPECT_TRUE(ui.notices.empty());
}

MORVALIN_FOR_EACH_DIGEST_SETTING(PipelineCommandTest);

}  // namespace
}  // namespace morvalin
