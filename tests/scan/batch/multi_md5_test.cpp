// The multi-buffer MD5 against OpenSSL's, for every kernel this processor
// has: buffers in memory, files through a job list, files that fail and a
// cancelled run.
#include "scan/batch/multi_md5.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/buffer_digests.h"
#include "kernel_param.h"
#include "lane_test_support.h"
#include "platform/errors.h"
#include "support/big_file.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::MixedMessages;
using testing::OpenSslMd5;
using testing::RecordingJobs;
using testing::TempDir;
using testing::WriteBytes;

// Each test of this fixture is skipped, by the SetUp it inherits, for a kernel the processor
// lacks.
class MultiMd5 : public EachMd5Kernel {};

// Each kernel's instance is named after the kernel, with only its letters and digits kept.
INSTANTIATE_TEST_SUITE_P(AllKernels, MultiMd5, ::testing::ValuesIn(kAllMd5Kernels), KernelTestName);

TEST_P(MultiMd5, BuffersGiveOpenSslsDigests) {
  const auto messages = MixedMessages(300);
  // Fewer messages than lanes, one more than the lanes, and many.
  const size_t lanes = Md5KernelLanes(GetParam());
  // On kernels with more than three lanes, 1 and 3 leave lanes idle; lanes + 1 leaves one message
  // for a refilled lane; all the messages make lanes refill many times.
  for (size_t count : {size_t{1}, size_t{3}, lanes + 1, messages.size()}) {
    SCOPED_TRACE(count);
    // The spans only view the bytes of `messages`, which outlives them; the cast gives the
    // iterator offset a signed type.
    std::vector<std::span<const uint8_t>> buffers(messages.begin(),
                                                  messages.begin() + static_cast<long>(count));
    const std::vector<std::string> digests = Md5MultiBufferHashBuffers(GetParam(), buffers);
    ASSERT_EQ(digests.size(), count);
    for (size_t i = 0; i < count; ++i) {
      ASSERT_EQ(digests[i], OpenSslMd5(buffers[i]))
          << "message " << i << " of " << buffers[i].size() << " bytes";
    }
  }
}

TEST_P(MultiMd5, FilesGiveOpenSslsDigestsAtAnyReadSize) {
  TempDir dir;
  const auto messages = MixedMessages(120);
  std::vector<std::string> paths;
  uint64_t total = 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    paths.push_back(WriteBytes(dir, std::to_string(i) + ".dds", messages[i]));
    total += messages[i].size();
  }
  // Small requests make the long files take many reads each.
  for (size_t readSize : {size_t{4096}, Md5LaneReadSize(GetParam())}) {
    SCOPED_TRACE(readSize);
    RecordingJobs jobs(paths);
    // The files come through jobs.Take in index order, and each result is recorded by its index.
    DigestJobsMultiBuffer(jobs, GetParam(), readSize);
    ASSERT_EQ(jobs.Results().size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
      ASSERT_EQ(jobs.Results().at(i), OpenSslMd5(messages[i])) << "file " << i;
    }
    // BytesRead must add up to every file's length exactly, so no byte is counted twice or missed
    // at either read size.
    EXPECT_EQ(jobs.Bytes(), total);
  }
}

TEST_P(MultiMd5, AFailingFileStopsOnlyItsOwnLane) {
  TempDir dir;
  testing::FaultEnv env;
  const auto [paths, expected] = MixedFilesWithFailures(dir, env);
  RecordingJobs jobs(paths);
  DigestJobsMultiBuffer(jobs, GetParam(), 8192, env);
  // Comparing whole maps also catches a missing result or one for an index that was never
  // expected.
  EXPECT_EQ(jobs.Results(), expected);
}

TEST_P(MultiMd5, CancelFailsEveryFileInHandAndTakesNoMore) {
  TempDir dir;
  std::vector<std::string> paths;
  // Files grow by 64 bytes each, so lanes reach their ends at different reads; at 4096-byte reads
  // the first file needs at least five.
  for (size_t i = 0; i < 100; ++i) {
    paths.push_back(
        WriteBytes(dir, std::to_string(i) + ".dds", std::vector<uint8_t>(20000 + 64 * i, 7)));
  }
  RecordingJobs jobs(paths);
  // The first 150 calls to MayRead answer true; the next one sets the cancel, after which MayRead
  // and Take both answer false.
  jobs.CancelAfterReads(150);
  DigestJobsMultiBuffer(jobs, GetParam(), 4096);
  ASSERT_GT(jobs.Taken(), 0u);
  // Fewer files taken than there are shows the cancel stopped the taking part-way.
  ASSERT_LT(jobs.Taken(), paths.size());
  // Every file taken has its one result; the cancel reaches the ones in hand.
  ASSERT_EQ(jobs.Results().size(), jobs.Taken());
  size_t cancelled = 0;
  for (const auto& [index, result] : jobs.Results()) {
    if (result == "cancelled") {
      ++cancelled;
    } else {
      const std::vector<uint8_t> bytes(20000 + 64 * index, 7);
      EXPECT_EQ(result, OpenSslMd5(bytes)) << "file " << index;
    }
  }
  // At the cancel every lane holds a file, so one file per lane fails as cancelled, unless fewer
  // files were taken in all.
  EXPECT_EQ(cancelled, std::min(Md5KernelLanes(GetParam()), jobs.Taken()));
  // The lanes stop at once; the one-stream loop asks the job list once more.
  if (GetParam() != Md5Kernel::OneStream) {
    EXPECT_EQ(jobs.TakesAfterCancel(), 0u);
  }
}

TEST(MultiMd5Large, FileLargerThan4GiBThroughTheLanes) {
#ifndef NDEBUG
  GTEST_SKIP() << "reads 4 GiB; too slow in an unoptimised build";
#endif
  // Uses the fastest kernel the processor has, and the default read size, so that the run takes as
  // little time as it can.
  const Md5Kernel kernel = FastestMd5Kernel();
  if (kernel == Md5Kernel::OneStream) GTEST_SKIP() << "no lane kernel on this processor";
  TempDir dir;
  const std::string path = dir / "big.dds";
  if (!testing::MakeFileBeyond4GiB(path)) GTEST_SKIP() << "no room for a 4 GiB sparse file";
  RecordingJobs jobs({path});
  DigestJobsMultiBuffer(jobs, kernel);
  EXPECT_EQ(jobs.Results().at(0), testing::kMd5OfFileBeyond4GiB);
}

// The processor's features as the system reports them, to check the
// dispatcher against.
bool CpuInfoHas(const std::string& flag) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    // rfind with position 0 tests for a line beginning with "flags"; only the first such line is
    // searched, and the words "flags" and ":" never equal a feature name.
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      if (word == flag) return true;
    }
    return false;
  }
  // A system without /proc/cpuinfo, or without a flags line, counts as having neither feature.
  return false;
}

TEST(Md5KernelDispatch, PicksTheFastestKernelTheProcessorHas) {
  const bool avx2 = CpuInfoHas("avx2");
  const bool avx512 = CpuInfoHas("avx512f");
  EXPECT_TRUE(Md5KernelSupported(Md5Kernel::OneStream));
  EXPECT_EQ(Md5KernelSupported(Md5Kernel::Avx2x8), avx2);
  EXPECT_EQ(Md5KernelSupported(Md5Kernel::Avx2x16), avx2);
  EXPECT_EQ(Md5KernelSupported(Md5Kernel::Avx512x16), avx512);
  EXPECT_EQ(Md5KernelSupported(Md5Kernel::Avx512x32), avx512);
  // AVX-512F is preferred over AVX2, and for each the kernel with more lanes is expected.
  const Md5Kernel expected = avx512 ? Md5Kernel::Avx512x32
                             : avx2 ? Md5Kernel::Avx2x16
                                    : Md5Kernel::OneStream;
  EXPECT_EQ(FastestMd5Kernel(), expected);
}

}  // namespace
}  // namespace morvalin
