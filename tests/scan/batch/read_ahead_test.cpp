// The reader and its pool of buffers in front of the lanes, for every kernel
// this processor has: digests, the reading order, memory bounded by the pool
// with a file larger than it, failing files and a cancelled run.
#include "scan/batch/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel_param.h"
#include "lane_test_support.h"
#include "platform/env.h"
#include "platform/real_location.h"
#include "scan/batch/read_shortcuts.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::MixedMessages;
using testing::OpenSslMd5;
using testing::RecordingJobs;
using testing::TempDir;
using testing::WriteBytes;

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; i += 4) {
    const uint32_t word = random();
    for (size_t k = 0; k < 4 && i + k < count; ++k)
      bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
  }
  return bytes;
}

// The read requests of a run, as the reader reports them.
class ReadLog {
 public:
  std::function<void(const ReadRecord&)> Recorder() {
    return [this](const ReadRecord& record) {
      std::lock_guard lock(mutex_);
      records_.push_back(record);
    };
  }
  const std::vector<ReadRecord>& Records() const { return records_; }

  // The most files whose reading had begun and not ended at any moment: a
  // file is being read from its first request to its last.
  size_t MostFilesAtOnce() const {
    std::map<size_t, std::pair<size_t, size_t>> span;  // file: first and last request
    for (size_t i = 0; i < records_.size(); ++i) {
      auto [it, added] = span.try_emplace(records_[i].file, i, i);
      it->second.second = i;
    }
    size_t most = 0;
    for (size_t i = 0; i < records_.size(); ++i) {
      size_t open = 0;
      for (const auto& [file, range] : span) open += range.first <= i && i <= range.second ? 1 : 0;
      most = std::max(most, open);
    }
    return most;
  }

 private:
  std::mutex mutex_;
  std::vector<ReadRecord> records_;
};

class ReadAheadTest : public EachMd5Kernel {
 protected:
  bool HasLanes() const { return GetParam() != Md5Kernel::OneStream; }

  ReadAheadOptions Options(unsigned workers, uint64_t pool) const {
    ReadAheadOptions options;
    options.kernel = GetParam();
    options.digestWorkers = workers;
    options.poolBytes = pool;
    return options;
  }

  // Writes the messages as files; returns their paths.
  std::vector<std::string> Write(const std::vector<std::vector<uint8_t>>& messages) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < messages.size(); ++i)
      paths.push_back(WriteBytes(dir_, std::to_string(i) + ".dds", messages[i]));
    return paths;
  }

  TempDir dir_;
};

INSTANTIATE_TEST_SUITE_P(AllKernels, ReadAheadTest, ::testing::ValuesIn(kAllMd5Kernels),
                         KernelTestName);

TEST_P(ReadAheadTest, DigestsMatchOpenSslWhateverThePoolAndWorkers) {
  auto messages = MixedMessages(150);
  messages.push_back(RandomBytes(3 << 20, 1));  // larger than the small pools
  messages.insert(messages.begin() + 40, RandomBytes((1 << 20) + 7, 2));
  const std::vector<std::string> paths = Write(messages);
  uint64_t total = 0;
  for (const auto& message : messages) total += message.size();

  struct Case {
    unsigned workers;
    uint64_t pool;
  };
  for (const Case c :
       {Case{1, 64 << 10}, Case{3, 1 << 20}, Case{2, kReadPoolBytes}, Case{1, 300 << 10}}) {
    SCOPED_TRACE(::testing::Message() << c.workers << " workers, pool " << c.pool);
    RecordingJobs jobs(paths);
    DigestJobsReadAhead(jobs, Options(c.workers, c.pool));
    ASSERT_EQ(jobs.Results().size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
      ASSERT_EQ(jobs.Results().at(i), OpenSslMd5(messages[i]))
          << "file " << i << " of " << messages[i].size();
    }
    EXPECT_EQ(jobs.Bytes(), total);
  }
}

TEST_P(ReadAheadTest, TheReaderTakesFilesOneAfterAnotherInLongRequests) {
  if (!HasLanes()) GTEST_SKIP() << "without lanes each digest worker reads its own file";
  std::vector<std::vector<uint8_t>> messages;
  for (size_t i = 0; i < 30; ++i)
    messages.push_back(RandomBytes(i % 5 == 0 ? (4 << 20) + 3 * i : 9000 + 700 * i, 10 + i));
  const std::vector<std::string> paths = Write(messages);
  for (unsigned workers : {1u, 3u}) {
    SCOPED_TRACE(::testing::Message() << workers << " workers");
    ReadLog log;
    RecordingJobs jobs(paths);
    ReadAheadOptions options = Options(workers, kReadPoolBytes);
    options.onRead = log.Recorder();
    // Every request takes a millisecond, however loaded the machine: the
    // requests are sized by the speed the reader sees, and a request that
    // a busy machine stretched would shorten the next ones.
    auto now = std::chrono::steady_clock::time_point();
    options.clock = [&now] { return now += std::chrono::microseconds(500); };
    DigestJobsReadAhead(jobs, options);
    ASSERT_EQ(jobs.Results().size(), messages.size());
    EXPECT_EQ(log.MostFilesAtOnce(), 1u);

    // Each file is read from its start to its end, in long requests: only
    // its first (at the end of a buffer) and its last may be short, and the
    // run's first few, which grow while the disk's speed is not yet known.
    constexpr size_t kGrowing = 6;
    std::map<size_t, std::vector<std::pair<size_t, ReadRecord>>> byFile;
    for (size_t n = 0; n < log.Records().size(); ++n)
      byFile[log.Records()[n].file].emplace_back(n, log.Records()[n]);
    ASSERT_EQ(byFile.size(), messages.size());
    for (const auto& [file, records] : byFile) {
      uint64_t offset = 0;
      for (size_t i = 0; i < records.size(); ++i) {
        const auto& [n, record] = records[i];
        EXPECT_EQ(record.offset, offset) << "file " << file;
        offset += record.bytes;
        if (i > 0 && i + 1 < records.size() && n >= kGrowing) {
          EXPECT_GE(record.bytes, size_t{512} << 10) << "file " << file << " request " << i;
        }
      }
      EXPECT_EQ(offset, messages[file].size());
    }
    // The files in the order they were taken.
    for (size_t i = 1; i < log.Records().size(); ++i)
      ASSERT_LE(log.Records()[i - 1].file, log.Records()[i].file);
  }
}

TEST_P(ReadAheadTest, HintsOfWhatComesNextFollowTheReadingOrderFileByFile) {
  if (!HasLanes()) GTEST_SKIP() << "without lanes each digest worker reads its own file";
  // Small files, empty ones, a missing one and one longer than the hints reach.
  std::vector<std::vector<uint8_t>> messages;
  for (size_t i = 0; i < 40; ++i) {
    const size_t size = i == 5       ? static_cast<size_t>(kBytesHintedAhead) + (4 << 20) + 11
                        : i % 7 == 3 ? 0
                                     : 30000 + 5000 * i;
    messages.push_back(RandomBytes(size, 50 + static_cast<uint32_t>(i)));
  }
  std::vector<std::string> paths = Write(messages);
  paths[9] = dir_ / "missing.dds";
  for (unsigned workers : {1u, 3u}) {
    SCOPED_TRACE(::testing::Message() << workers << " workers");
    // Both are called on the reader's thread, the only one that takes files.
    std::vector<ReadHint> hints;
    std::map<size_t, int64_t> readTo;
    RecordingJobs jobs(paths);
    ReadAheadOptions options = Options(workers, kReadPoolBytes);
    options.onHint = [&](const ReadHint& hint) {
      hints.push_back(hint);
      // Hints reach only so far beyond the reader.
      EXPECT_LE(hint.offset + hint.length, readTo[hint.file] + kBytesHintedAhead)
          << "file " << hint.file;
    };
    options.onRead = [&](const ReadRecord& record) {
      readTo[record.file] = static_cast<int64_t>(record.offset + record.bytes);
      EXPECT_LE(jobs.Taken() - 1 - record.file, kMostFilesAhead) << "file " << record.file;
    };
    DigestJobsReadAhead(jobs, options);
    ASSERT_EQ(jobs.Results().size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
      if (i != 9) {
        ASSERT_EQ(jobs.Results().at(i), OpenSslMd5(messages[i])) << i;
      }
    }
    EXPECT_EQ(jobs.Results().at(9).rfind("open error: ", 0), 0u);

    // Each file is hinted from its start to its end in a row, and only once
    // every file before it is hinted whole: a disk sees one file after another.
    std::map<size_t, int64_t> hintedTo;
    size_t current = 0;
    for (const ReadHint& hint : hints) {
      ASSERT_GE(hint.file, current);
      for (; current < hint.file; ++current) {
        if (current != 9) {
          ASSERT_EQ(hintedTo[current], static_cast<int64_t>(messages[current].size())) << current;
        }
      }
      EXPECT_EQ(hint.offset, hintedTo[hint.file]) << "file " << hint.file;
      EXPECT_GT(hint.length, 0);
      hintedTo[hint.file] += hint.length;
    }
    EXPECT_EQ(current, messages.size() - 1);
  }
}

// Files whose first bytes decide, against a list of the (size, prefix
// value) pairs that may be duplicates.
class PrefixShortcuts final : public ReadShortcuts {
 public:
  explicit PrefixShortcuts(std::set<std::pair<uint64_t, uint64_t>> wanted)
      : wanted_(std::move(wanted)) {}
  Plan BeforeReading(const ReadableFile&, FileDigest&) override { return Plan::ReadPrefixFirst; }
  bool PrefixMayMatch(uint64_t size, uint64_t prefix) override {
    return wanted_.count({size, prefix}) > 0;
  }
  bool WantsPrefix() const override { return true; }
  void Learn(const FileDigest&) override {}

 private:
  const std::set<std::pair<uint64_t, uint64_t>> wanted_;
};

class PrefixJobs final : public RecordingJobs {
 public:
  PrefixJobs(std::vector<std::string> paths, ReadShortcuts& shortcuts)
      : RecordingJobs(std::move(paths)), shortcuts_(shortcuts) {}
  ReadShortcuts* Shortcuts() override { return &shortcuts_; }

 private:
  ReadShortcuts& shortcuts_;
};

// Every file's bytes count as in memory, whatever the page cache holds; the
// files the reader read from are noted.
class AllInMemoryEnv final : public EnvWrapper {
 public:
  AllInMemoryEnv() : EnvWrapper(Env::Default()) {}
  std::unique_ptr<ReadableFile> NewReadableFile(const std::string& path) override {
    return std::make_unique<InMemory>(EnvWrapper::NewReadableFile(path), *this);
  }
  bool ReadFrom(const std::string& path) {
    std::lock_guard lock(mutex_);
    return readFrom_.count(path) > 0;
  }

 private:
  class InMemory final : public ReadableFileWrapper {
   public:
    InMemory(std::unique_ptr<ReadableFile> target, AllInMemoryEnv& env)
        : ReadableFileWrapper(std::move(target)), env_(env) {}
    size_t Read(void* buffer, size_t count) override {
      {
        std::lock_guard lock(env_.mutex_);
        env_.readFrom_.insert(Path());
      }
      return ReadableFileWrapper::Read(buffer, count);
    }
    size_t ReadInMemoryAt(int64_t offset, void* buffer, size_t count) const override {
      std::ifstream in(Path(), std::ios::binary);
      in.seekg(offset);
      in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
      return static_cast<size_t>(in.gcount());
    }

   private:
    AllInMemoryEnv& env_;
  };

  std::mutex mutex_;
  std::set<std::string> readFrom_;
};

TEST_P(ReadAheadTest, FirstBytesInMemoryAreJudgedBeforeTheReaderComes) {
  if (!HasLanes()) GTEST_SKIP() << "without lanes each digest worker reads its own file";
  // Every third file may be a duplicate by its first bytes; one is shorter
  // than the prefix, one a copy of another's first bytes with a different
  // rest.
  std::vector<std::vector<uint8_t>> messages;
  std::set<std::pair<uint64_t, uint64_t>> wanted;
  for (size_t i = 0; i < 60; ++i) {
    messages.push_back(
        RandomBytes(i == 7 ? 1000 : 20000 + 3000 * i, 90 + static_cast<uint32_t>(i)));
    if (i % 3 == 0 || i == 7) {
      wanted.emplace(messages[i].size(), PrefixValueOf(messages[i].data(), messages[i].size()));
    }
  }
  const std::vector<std::string> paths = Write(messages);
  AllInMemoryEnv env;
  PrefixShortcuts shortcuts(wanted);
  PrefixJobs jobs(paths, shortcuts);
  ReadAheadOptions options = Options(2, kReadPoolBytes);
  // Both are called on the reader's thread: one sequence of events.
  std::vector<std::pair<bool, size_t>> events;  // (a read, else a hint past the prefix; file)
  options.onRead = [&](const ReadRecord& record) { events.emplace_back(true, record.file); };
  options.onHint = [&](const ReadHint& hint) {
    if (hint.offset >= static_cast<int64_t>(kPrefixBytes)) events.emplace_back(false, hint.file);
  };
  DigestJobsReadAhead(jobs, options, env);

  ASSERT_EQ(jobs.Finished().size(), messages.size());
  std::set<size_t> readByTheReader;  // by the reports of its requests
  std::set<size_t> restHintedBeforeItsRead;
  for (const auto& [read, file] : events) {
    if (read) {
      readByTheReader.insert(file);
    } else if (readByTheReader.count(file) == 0) {
      restHintedBeforeItsRead.insert(file);
    }
  }
  size_t judgedAhead = 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "file " << i);
    const FileDigest& result = jobs.Finished().at(i);
    const uint64_t prefix = PrefixValueOf(messages[i].data(), messages[i].size());
    if (i % 3 == 0 || i == 7) {
      EXPECT_EQ(result.source, DigestSource::ReadInFull);
      EXPECT_EQ(result.digest, OpenSslMd5(messages[i]));
      EXPECT_EQ(result.prefix, prefix);
    } else {
      EXPECT_EQ(result.source, DigestSource::PassedByPrefix);
      EXPECT_TRUE(result.digest.empty());
      judgedAhead += env.ReadFrom(paths[i]) ? 0 : 1;
    }
  }
  // Past the first file, the reader finds them judged: the ones that cannot
  // be duplicates were never its to read, and the others' rest was asked
  // for before it came.
  EXPECT_GE(judgedAhead, 30u);
  EXPECT_GE(restHintedBeforeItsRead.size(), 10u);
  // Each byte counted once, as when the reader reads every prefix itself.
  uint64_t bytes = 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    const bool whole = jobs.Finished().at(i).source == DigestSource::ReadInFull;
    bytes += whole ? messages[i].size() : std::min(messages[i].size(), kPrefixBytes);
  }
  EXPECT_EQ(jobs.Bytes(), bytes);
}

TEST_P(ReadAheadTest, MemoryStaysWithinThePoolForAFileLargerThanIt) {
  if (!HasLanes()) GTEST_SKIP() << "without lanes each digest worker reads its own file";
  std::vector<std::vector<uint8_t>> messages = {
      RandomBytes(3000, 3), RandomBytes((9 << 20) + 100, 4), RandomBytes(70000, 5)};
  for (size_t i = 0; i < 30; ++i) messages.push_back(RandomBytes(50000 + 64 * i, 6 + i));
  const std::vector<std::string> paths = Write(messages);
  constexpr uint64_t kPool = 1 << 20;
  ReadLog log;
  RecordingJobs jobs(paths);
  ReadAheadOptions options = Options(2, kPool);
  options.onRead = log.Recorder();
  DigestJobsReadAhead(jobs, options);
  for (size_t i = 0; i < messages.size(); ++i)
    ASSERT_EQ(jobs.Results().at(i), OpenSslMd5(messages[i])) << i;
  uint64_t most = 0;
  for (const ReadRecord& record : log.Records()) most = std::max(most, record.poolBytesInUse);
  EXPECT_GT(most, 0u);
  EXPECT_LE(most, kPool);
}

TEST_P(ReadAheadTest, EachResultCarriesTheFileReadAndWhetherItChangedMeanwhile) {
  if (!HasLanes())
    GTEST_SKIP() << "without lanes the digest engine reads (see the pipeline's tests)";
  const std::string growing = WriteBytes(dir_, "growing.dds", RandomBytes(3 << 20, 8));
  const std::string steady = WriteBytes(dir_, "steady.dds", {'a', 'b', 'c'});
  std::error_code ec;
  fs::create_symlink(steady, dir_ / "link.dds", ec);
  RecordingJobs jobs({growing, steady, dir_ / "link.dds"});
  ReadAheadOptions options = Options(2, 1 << 20);
  // Longer than one request, so it grows before its end is reached.
  options.onRead = [&, grown = false](const ReadRecord& record) mutable {
    if (record.file == 0 && !std::exchange(grown, true))
      std::ofstream(growing, std::ios::app) << "more";
  };
  DigestJobsReadAhead(jobs, options);
  ASSERT_EQ(jobs.Finished().size(), 3u);
  std::string error;
  const FileDigest& grownResult = jobs.Finished().at(0);
  EXPECT_TRUE(grownResult.changedWhileRead);
  EXPECT_EQ(grownResult.identity.size, uint64_t{3} << 20) << "as it was when opened";
  EXPECT_NE(grownResult.identity, IdentifyPath(growing, error));
  const FileDigest& steadyResult = jobs.Finished().at(1);
  EXPECT_EQ(steadyResult.digest, OpenSslMd5(std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_FALSE(steadyResult.changedWhileRead);
  EXPECT_EQ(steadyResult.identity, IdentifyPath(steady, error));
  // A link is read, and known, by its target.
  EXPECT_FALSE(jobs.Finished().at(2).changedWhileRead);
  EXPECT_EQ(jobs.Finished().at(2).identity, steadyResult.identity);
}

TEST_P(ReadAheadTest, AFailingFileFailsAlone) {
  testing::FaultEnv env;
  const auto [paths, expected] = MixedFilesWithFailures(dir_, env);
  RecordingJobs jobs(paths);
  DigestJobsReadAhead(jobs, Options(2, 256 << 10), env);
  EXPECT_EQ(jobs.Results(), expected);
}

TEST_P(ReadAheadTest, CancelFailsEveryFileTakenAndTakesNoMore) {
  std::vector<std::string> paths;
  for (size_t i = 0; i < 100; ++i) {
    paths.push_back(
        WriteBytes(dir_, std::to_string(i) + ".dds", std::vector<uint8_t>(20000 + 6400 * i, 7)));
  }
  for (unsigned workers : {1u, 3u}) {
    SCOPED_TRACE(::testing::Message() << workers << " workers");
    RecordingJobs jobs(paths);
    jobs.CancelAfterReads(60);
    DigestJobsReadAhead(jobs, Options(workers, 256 << 10));
    ASSERT_GT(jobs.Taken(), 0u);
    ASSERT_LT(jobs.Taken(), paths.size());
    // Every file taken has its one result: a right digest or the cancel.
    ASSERT_EQ(jobs.Results().size(), jobs.Taken());
    size_t cancelled = 0;
    for (const auto& [index, result] : jobs.Results()) {
      if (result == "cancelled") {
        ++cancelled;
      } else {
        EXPECT_EQ(result, OpenSslMd5(std::vector<uint8_t>(20000 + 6400 * index, 7)))
            << "file " << index;
      }
    }
    EXPECT_GE(cancelled, 1u);
    // The reader stops at once; each one-stream worker asks once more.
    EXPECT_LE(jobs.TakesAfterCancel(), HasLanes() ? 0u : workers);
  }
}

}  // namespace
}  // namespace morvalin
