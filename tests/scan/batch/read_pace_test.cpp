// How long read requests are: long where the disk is fast, short where it
// is slow, so that a stop waits for no more than a fraction of a second of
// reading whatever the disk, in every reading order.
#include "scan/batch/read_pace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel_param.h"
#include "lane_test_support.h"
#include "scan/batch/digest_jobs.h"
#include "scan/batch/multi_md5.h"
#include "scan/batch/read_ahead.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using std::chrono::milliseconds;
using testing::RecordingJobs;
using testing::TempDir;
using testing::WriteBytes;

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kKiB = size_t{1} << 10;

TEST(ReadPace, GrowsToTheLongestOnAFastDiskAndShrinksToTheSpeedOfASlowOne) {
  ReadPace pace(4 * kMiB);
  EXPECT_EQ(pace.Next(), kShortestReadRequest) << "a run starts short: the disk is not known yet";
  // From the page cache: doubling, up to the longest and no further.
  std::vector<size_t> seen;
  for (int i = 0; i < 8; ++i) {
    const size_t asked = pace.Next();
    pace.Took(asked, asked, std::chrono::microseconds(100));
    seen.push_back(pace.Next());
  }
  EXPECT_EQ(seen, (std::vector<size_t>{128 * kKiB, 256 * kKiB, 512 * kKiB, kMiB, 2 * kMiB, 4 * kMiB,
                                       4 * kMiB, 4 * kMiB}));
  // A quick short request is the end of a file, not the disk's speed.
  pace.Took(4 * kMiB, 100, std::chrono::microseconds(10));
  EXPECT_EQ(pace.Next(), 4 * kMiB);
  // 4 MiB in 2 s: 2 MiB a second, so 0.2 s is 409.6 KiB, in whole blocks.
  pace.Took(4 * kMiB, 4 * kMiB, std::chrono::seconds(2));
  EXPECT_EQ(pace.Next(), 409 * kKiB + 576);
  // A slow short request does tell the speed: 300 KiB a second, but never
  // below the shortest.
  pace.Took(pace.Next(), 300 * kKiB, std::chrono::seconds(1));
  EXPECT_EQ(pace.Next(), kShortestReadRequest);
  // Fast again: it grows back, doubling.
  pace.Took(kShortestReadRequest, kShortestReadRequest, std::chrono::microseconds(50));
  EXPECT_EQ(pace.Next(), 2 * kShortestReadRequest);
}

TEST(ReadPace, APathWhoseLongestIsShortStaysAtIt) {
  ReadPace pace(8 * kKiB);
  EXPECT_EQ(pace.Next(), 8 * kKiB);
  pace.Took(8 * kKiB, 8 * kKiB, std::chrono::seconds(5));
  EXPECT_EQ(pace.Next(), 8 * kKiB);
  pace.Took(8 * kKiB, 8 * kKiB, std::chrono::microseconds(1));
  EXPECT_EQ(pace.Next(), 8 * kKiB);
}

// A disk that gives `bytesPerSecond` and records every request made of it.
class SlowDisk final : public EnvWrapper {
 public:
  explicit SlowDisk(double bytesPerSecond) : EnvWrapper(Env::Default()), rate_(bytesPerSecond) {}

  std::unique_ptr<ReadableFile> NewReadableFile(const std::string& path) override {
    return std::make_unique<SlowFile>(EnvWrapper::NewReadableFile(path), *this);
  }
  std::vector<size_t> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  class SlowFile final : public ReadableFileWrapper {
   public:
    SlowFile(std::unique_ptr<ReadableFile> target, SlowDisk& disk)
        : ReadableFileWrapper(std::move(target)), disk_(disk) {}
    size_t Read(void* buffer, size_t count) override {
      {
        std::lock_guard lock(disk_.mutex_);
        disk_.requests_.push_back(count);
      }
      std::this_thread::sleep_for(
          std::chrono::duration<double>(static_cast<double>(count) / disk_.rate_));
      return ReadableFileWrapper::Read(buffer, count);
    }

   private:
    SlowDisk& disk_;
  };

  const double rate_;
  mutable std::mutex mutex_;
  std::vector<size_t> requests_;
};

struct Order {
  const char* name;
  std::function<void(DigestJobs&, Md5Kernel, Env&)> run;
};

// Each with the reading path's own longest request.
const Order kOrders[] = {
    {"many files at once", [](DigestJobs& jobs, Md5Kernel kernel,
                              Env& env) { DigestJobsMultiBuffer(jobs, kernel, env); }},
    {"one file after another",
     [](DigestJobs& jobs, Md5Kernel kernel, Env& env) {
       ReadAheadOptions options;
       options.kernel = kernel;
       options.digestWorkers = 1;
       DigestJobsReadAhead(jobs, options, env);
     }},
};

class SlowDiskReads : public EachMd5Kernel {};

INSTANTIATE_TEST_SUITE_P(AllKernels, SlowDiskReads, ::testing::ValuesIn(kAllMd5Kernels),
                         KernelTestName);

// 512 KiB a second, a distant share: no request asks for more than about
// 0.2 s of it, where the reading paths' longest are up to 4 MiB (8 s). The
// run is stopped after a few requests.
TEST_P(SlowDiskReads, NoRequestTakesMoreThanAFractionOfASecond) {
  constexpr double kRate = 512.0 * 1024;
  const auto longestWanted =
      static_cast<size_t>(kRate * std::chrono::duration<double>(kReadRequestTime).count());
  TempDir dir;
  const std::vector<uint8_t> bytes(8 * kMiB, 7);
  const std::vector<std::string> paths = {WriteBytes(dir, "a.dds", bytes),
                                          WriteBytes(dir, "b.dds", bytes)};
  for (const Order& order : kOrders) {
    SCOPED_TRACE(order.name);
    SlowDisk disk(kRate);
    RecordingJobs jobs(paths);
    jobs.CancelAfterReads(4);
    order.run(jobs, GetParam(), disk);
    const std::vector<size_t> requests = disk.Requests();
    ASSERT_FALSE(requests.empty());
    for (size_t i = 0; i < requests.size(); ++i) {
      EXPECT_LE(requests[i], std::max(longestWanted, kShortestReadRequest)) << "request " << i;
    }
    EXPECT_EQ(jobs.Results().at(0), "cancelled");
  }
}

}  // namespace
}  // namespace morvalin
