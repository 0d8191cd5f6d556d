// What the tests of the lanes share: OpenSSL's digest as the reference,
// messages of telling lengths and a job list that records every result.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/openssl_reference.h"
#include "platform/errors.h"
#include "scan/batch/digest_jobs.h"
#include "support/fault_env.h"
#include "support/temp_dir.h"

namespace morvalin::testing {

using bench::OpenSslMd5;

// The lengths where the final blocks change shape, then random ones, so
// that lanes end at different blocks and are refilled part-way through the
// others' messages.
inline std::vector<std::vector<uint8_t>> MixedMessages(size_t randomCount) {
  std::vector<size_t> lengths = {0, 55, 56, 63, 64, 65, 119, 120, 4095, 4096, 70000};
  std::mt19937 random(20240611);
  for (size_t i = 0; i < randomCount; ++i) {
    // Mostly small, now and then long, as in a folder of textures.
    lengths.push_back(i % 7 == 0 ? random() % 300000 : random() % 5000);
  }
  std::shuffle(lengths.begin() + 1, lengths.end(), random);
  std::vector<std::vector<uint8_t>> messages;
  for (size_t length : lengths) {
    std::vector<uint8_t> bytes(length);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    messages.push_back(std::move(bytes));
  }
  return messages;
}

// A job list over paths that records what the workers report; any thread
// may call it.
class RecordingJobs : public DigestJobs {
 public:
  explicit RecordingJobs(std::vector<std::string> paths) : paths_(std::move(paths)) {}

  // Like the commands' job list, answers false once cancelled.
  bool Take(size_t& index, std::string& path, bool /*holding*/) override {
    std::lock_guard lock(mutex_);
    if (cancelled_) {
      ++takesAfterCancel_;
      return false;
    }
    if (next_ == paths_.size()) return false;
    index = next_++;
    path = paths_[index];
    return true;
  }
  // It never waits for room.
  bool TakeMayWait() override { return false; }
  void Finish(size_t index, FileDigest result) override {
    Record(index, result.digest);
    std::lock_guard lock(mutex_);
    finished_[index] = std::move(result);
  }
  void Fail(size_t index, std::exception_ptr error) override {
    try {
      std::rethrow_exception(error);
    } catch (const ECancelled&) {
      Record(index, "cancelled");
    } catch (const EFOpenError& e) {
      Record(index, std::string("open error: ") + e.what());
    } catch (const EReadError& e) {
      Record(index, std::string("read error: ") + e.what());
    } catch (...) {
      Record(index, "other error");
    }
  }
  bool MayRead() override {
    std::lock_guard lock(mutex_);
    if (reads_++ == readsBeforeCancel_) cancelled_ = true;
    return !cancelled_;
  }
  void BytesRead(size_t count) override {
    std::lock_guard lock(mutex_);
    bytes_ += count;
  }

  void CancelAfterReads(size_t reads) { readsBeforeCancel_ = reads; }
  size_t Taken() const { return next_; }
  size_t TakesAfterCancel() const { return takesAfterCancel_; }
  uint64_t Bytes() const { return bytes_; }
  const std::map<size_t, std::string>& Results() const { return results_; }
  // What Finish was given, with the files' identities.
  const std::map<size_t, FileDigest>& Finished() const { return finished_; }

 private:
  void Record(size_t index, const std::string& result) {
    std::lock_guard lock(mutex_);
    EXPECT_LT(index, next_) << "a result for a file not taken";
    EXPECT_TRUE(results_.emplace(index, result).second) << "two results for file " << index;
  }

  std::mutex mutex_;
  std::vector<std::string> paths_;
  size_t next_ = 0;
  size_t reads_ = 0;
  size_t readsBeforeCancel_ = SIZE_MAX;
  bool cancelled_ = false;
  size_t takesAfterCancel_ = 0;
  uint64_t bytes_ = 0;
  std::map<size_t, std::string> results_;
  std::map<size_t, FileDigest> finished_;
};

inline std::string WriteBytes(const TempDir& dir, const std::string& name,
                              const std::vector<uint8_t>& bytes) {
  std::string path = dir / name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Files of mixed lengths with two kinds of failing file among them: a link
// that leads nowhere (the open fails) and a file whose open succeeds and
// whose first read fails, as a bad sector would make it (through `env`).
// `expected` gets each path's result as RecordingJobs reports it.
struct FilesWithFailures {
  std::vector<std::string> paths;
  std::map<size_t, std::string> expected;
};

inline FilesWithFailures MixedFilesWithFailures(const TempDir& dir, FaultEnv& env) {
  const auto messages = MixedMessages(60);
  FilesWithFailures files;
  const std::string dangling = dir / "dangling.dds";
  std::filesystem::create_symlink(dir / "gone.dds", dangling);
  const std::string unreadable = WriteBytes(dir, "unreadable.dds", messages.back());
  env.FailReadsAfter(unreadable, 0);
  for (size_t i = 0; i < messages.size(); ++i) {
    // Failures among files that other lanes are still in the middle of.
    if (i % 9 == 4) {
      files.expected[files.paths.size()] =
          "open error: Cannot open file \"" + dangling + "\". No such file or directory";
      files.paths.push_back(dangling);
    }
    if (i % 11 == 6) {
      files.expected[files.paths.size()] =
          "read error: Cannot read file \"" + unreadable + "\". Input/output error";
      files.paths.push_back(unreadable);
    }
    files.expected[files.paths.size()] = OpenSslMd5(messages[i]);
    files.paths.push_back(WriteBytes(dir, std::to_string(i) + ".dds", messages[i]));
  }
  return files;
}

}  // namespace morvalin::testing
