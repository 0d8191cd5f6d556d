// Faults while a file is read, for every kernel in both reading orders (the
// one-stream kernel digests one file at a time in each): a read that fails
// part-way and a file that another program cuts short while it is read.
// Either fails that file alone, with its own reason, or marks what was read
// as changed; the other files keep their right digests.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kernel_param.h"
#include "lane_test_support.h"
#include "scan/batch/multi_md5.h"
#include "scan/batch/read_ahead.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::FaultEnv;
using testing::OpenSslMd5;
using testing::RecordingJobs;
using testing::TempDir;
using testing::WriteBytes;

struct Order {
  const char* name;
  std::function<void(DigestJobs&, Md5Kernel, Env&)> run;
};

const Order kOrders[] = {
    {"many files at once", [](DigestJobs& jobs, Md5Kernel kernel,
                              Env& env) { DigestJobsMultiBuffer(jobs, kernel, 8192, env); }},
    {"one file after another",
     [](DigestJobs& jobs, Md5Kernel kernel, Env& env) {
       ReadAheadOptions options;
       options.kernel = kernel;
       options.digestWorkers = 2;
       options.poolBytes = 256 << 10;
       DigestJobsReadAhead(jobs, options, env);
     }},
};

class ReadFaults : public EachMd5Kernel {
 protected:
  // Files of several requests each; the faulty one is in their middle, so
  // that other lanes are part-way through theirs when it fails.
  void SetUp() override {
    EachMd5Kernel::SetUp();
    if (IsSkipped()) return;
    for (size_t i = 0; i < 12; ++i) {
      messages_.emplace_back(300000 + 4099 * i, static_cast<uint8_t>(i * 37));
      paths_.push_back(WriteBytes(dir_, std::to_string(i) + ".dds", messages_.back()));
    }
  }

  // Every file but the faulty one has its right digest and is unchanged.
  void ExpectOthersRight(const RecordingJobs& jobs) {
    ASSERT_EQ(jobs.Results().size(), paths_.size());
    for (size_t i = 0; i < paths_.size(); ++i) {
      if (i == kFaulty) continue;
      EXPECT_EQ(jobs.Results().at(i), OpenSslMd5(messages_[i])) << "file " << i;
      EXPECT_FALSE(jobs.Finished().at(i).changedWhileRead) << "file " << i;
    }
  }

  static constexpr size_t kFaulty = 5;
  static constexpr uint64_t kFaultAt = 100000;  // some requests into the file
  TempDir dir_;
  std::vector<std::vector<uint8_t>> messages_;
  std::vector<std::string> paths_;
};

INSTANTIATE_TEST_SUITE_P(AllKernels, ReadFaults, ::testing::ValuesIn(kAllMd5Kernels),
                         KernelTestName);

TEST_P(ReadFaults, AReadFailingPartWayFailsThatFileAloneWithTheSystemsReason) {
  for (const Order& order : kOrders) {
    SCOPED_TRACE(order.name);
    FaultEnv env;
    env.FailReadsAfter(paths_[kFaulty], kFaultAt);
    RecordingJobs jobs(paths_);
    order.run(jobs, GetParam(), env);
    EXPECT_EQ(jobs.Results().at(kFaulty),
              "read error: Cannot read file \"" + paths_[kFaulty] + "\". Input/output error");
    EXPECT_EQ(jobs.Finished().count(kFaulty), 0u) << "a digest for a file that could not be read";
    ExpectOthersRight(jobs);
  }
}

TEST_P(ReadFaults, AFileCutShortWhileReadIsNeverTakenForItsContent) {
  for (const Order& order : kOrders) {
    SCOPED_TRACE(order.name);
    WriteBytes(dir_, std::to_string(kFaulty) + ".dds", messages_[kFaulty]);
    FaultEnv env;
    env.ShrinkAfter(paths_[kFaulty], kFaultAt);
    RecordingJobs jobs(paths_);
    order.run(jobs, GetParam(), env);
    if (DigestsOneAtATime(GetParam())) {
      // The engine reads the size it was told at the open.
      EXPECT_EQ(jobs.Results().at(kFaulty), "read error: Cannot read file \"" + paths_[kFaulty] +
                                                "\". The file ended before its expected size");
    } else {
      // The lanes digest what came and say it changed meanwhile, so that
      // the file is neither moved nor trusted.
      ASSERT_EQ(jobs.Finished().count(kFaulty), 1u) << jobs.Results().at(kFaulty);
      const std::vector<uint8_t> cut(messages_[kFaulty].begin(),
                                     messages_[kFaulty].begin() + kFaultAt);
      EXPECT_EQ(jobs.Results().at(kFaulty), OpenSslMd5(cut));
      EXPECT_TRUE(jobs.Finished().at(kFaulty).changedWhileRead);
    }
    ExpectOthersRight(jobs);
  }
}

}  // namespace
}  // namespace morvalin
