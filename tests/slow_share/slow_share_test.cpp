// Ctrl+C on a slow share: the command line program, interrupted while it
// takes the files' sizes, inside one long folder listing and inside one long
// file read, ends within a moment each time, where each of these would go
// on for many seconds (minutes for the listing) before it looked at the
// stop. The share is a FUSE file system that this test mounts, with slow
// look-ups and slow reads; where FUSE cannot be mounted the cases are
// skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;
using testing::ChildProcess;
using testing::RunShellCommand;
using testing::TempDir;

constexpr const char* kPython = "/usr/bin/python3";
constexpr seconds kMountDeadline{15};
// How long the program may take to end after the interrupt: the stop
// itself comes within a fraction of a second; a busy machine adds to it.
constexpr milliseconds kStopBound{3000};

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class SlowShare : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no usable /dev/fuse here";
    if (RunShellCommand("command -v fusermount >/dev/null || command -v fusermount3 >/dev/null") !=
        0)
      GTEST_SKIP() << "no fusermount here";
    if (RunShellCommand(std::string(kPython) + " -c 'import fusepy' 2>/dev/null") != 0)
      GTEST_SKIP() << "python3-fusepy is not installed (scripts/setup installs it)";
    mount_ = dir_.MakeDir("share");
    log_ = dir_ / "operations.log";
    data_ = dir_.MakeDir("data");
  }

  void TearDown() override {
    program_.reset();
    if (fileSystem_) {
      // Lazily: what the killed program left open must not keep it.
      RunShellCommand("fusermount -u -z " + Quoted(mount_) + " 2>/dev/null || umount -l " +
                      Quoted(mount_) + " 2>/dev/null");
      fileSystem_.reset();
    }
  }

  // Mounts the share with `settings` (see slow_file_system.py); false, with
  // the test skipped, where the system refuses.
  bool Mount(const std::string& settings) {
    fileSystem_ = std::make_unique<ChildProcess>(
        "exec " + std::string(kPython) + " " + Quoted(MORVALIN_SLOW_FS_SCRIPT) + " " +
        Quoted(mount_) + " " + Quoted(log_) + " " + Quoted(settings) + " 2>" +
        Quoted(dir_ / "fs.err"));
    struct stat parent {};
    if (stat(dir_.Path().c_str(), &parent) != 0) return false;
    const auto deadline = steady_clock::now() + kMountDeadline;
    while (steady_clock::now() < deadline) {
      struct stat root {};
      if (stat(mount_.c_str(), &root) == 0 && root.st_dev != parent.st_dev) return true;
      if (!fileSystem_->Running()) break;
      std::this_thread::sleep_for(milliseconds(20));
    }
    std::ifstream errors(dir_ / "fs.err");
    std::stringstream why;
    why << errors.rdbuf();
    fileSystem_.reset();
    skipReason_ = "FUSE cannot be mounted here: " + why.str();
    return false;
  }

  // Waits until the file system has seen an operation whose line begins
  // with `prefix`.
  bool WaitForOperation(const std::string& prefix, seconds deadline) {
    const auto end = steady_clock::now() + deadline;
    while (steady_clock::now() < end) {
      std::ifstream log(log_);
      for (std::string line; std::getline(log, line);) {
        if (line.rfind(prefix, 0) == 0) return true;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
  }

  // Starts making a hash list of the share's folder `folder`, waits for
  // the operation `prefix` and `settle` beyond, interrupts the program and
  // measures how long it takes to end.
  void ExpectInterruptEndsItSoon(const std::string& folder, const std::string& prefix,
                                 milliseconds settle) {
    // Its cache kept in the test's folder, not the user's.
    program_ = std::make_unique<ChildProcess>(
        "exec env XDG_CACHE_HOME=" + Quoted(dir_ / "cache") + " " + Quoted(MORVALIN_CLI_PATH) +
        " make-hash-list " + Quoted(mount_ + folder) + " --data-dir " + Quoted(data_) + " --quiet");
    ASSERT_TRUE(WaitForOperation(prefix, seconds(30))) << "the program never came to " << prefix;
    std::this_thread::sleep_for(settle);
    ASSERT_TRUE(program_->Running()) << "the program ended before it was interrupted";
    const auto interrupted = steady_clock::now();
    ASSERT_EQ(kill(program_->Pid(), SIGINT), 0);
    const int status = program_->Wait(seconds(90));
    const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - interrupted);
    EXPECT_EQ(status, 130) << "the interrupt's exit status";
    EXPECT_LT(took, kStopBound) << "ended " << took.count() << " ms after the interrupt";
    EXPECT_FALSE(std::ifstream(data_ + "/HashList.db").good()) << "a stopped run wrote a list";
  }

  TempDir dir_;
  std::string mount_;
  std::string log_;
  std::string data_;
  std::string skipReason_;
  std::unique_ptr<ChildProcess> fileSystem_;
  std::unique_ptr<ChildProcess> program_;
};

// 3,000 files, each size asked with a look-up of 5 ms and more once the
// folder is listed: about 30 s of sizes before the first read.
TEST_F(SlowShare, InterruptWhileTheSizesAreTaken) {
  if (!Mount(R"({"folders": {"/tree": {"count": 3000, "size": 1}}, "lookup_seconds": 0.005,
                 "slow_after_listing": true})"))
    GTEST_SKIP() << skipReason_;
  ExpectInterruptEndsItSoon("/tree", "releasedir /tree", milliseconds(700));
}

// One folder of 100,000 entries at 5 ms a look-up: over eight minutes of
// listing.
TEST_F(SlowShare, InterruptInsideOneLongListing) {
  if (!Mount(R"({"folders": {"/tree": {"count": 100000, "size": 1}}, "lookup_seconds": 0.005})"))
    GTEST_SKIP() << skipReason_;
  ExpectInterruptEndsItSoon("/tree", "getattr /tree/t000100.dds", milliseconds(300));
}

// Two files of 64 MiB at 256 KiB a second: a request of a few MiB takes
// many seconds.
TEST_F(SlowShare, InterruptInsideOneLongRead) {
  if (!Mount(R"({"folders": {"/tree": {"count": 2, "size": 67108864}},
                 "read_seconds_per_128k": 0.5})"))
    GTEST_SKIP() << skipReason_;
  ExpectInterruptEndsItSoon("/tree", "read /tree/t000000.dds", milliseconds(2000));
}

}  // namespace
}  // namespace morvalin
