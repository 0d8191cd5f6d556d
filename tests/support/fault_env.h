// An Env that makes chosen file operations fail, or a file change, at a
// chosen moment, as a failing disk or another program would: the tests'
// way to every fault the real system cannot be made to show on demand.
// Set it up before use; after that any thread may use it, as each file it
// hands out keeps its own count.
#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/env.h"
#include "platform/errors.h"
#include "platform/system_error.h"

namespace morvalin::testing {

class FaultEnv : public EnvWrapper {
 public:
  FaultEnv() : EnvWrapper(Env::Default()) {}

  // Reading `path` fails with the system's input/output error once `bytes`
  // have been delivered: a read that would go past them fails whole.
  void FailReadsAfter(const std::string& path, uint64_t bytes) {
    reads_[path] = {ReadFault::Kind::Fail, bytes};
  }
  // Once `bytes` of `path` have been read, another program cuts the file on
  // disk to that length.
  void ShrinkAfter(const std::string& path, uint64_t bytes) {
    reads_[path] = {ReadFault::Kind::Shrink, bytes};
  }
  // Opening `path` for reading fails with `error`.
  void FailOpen(const std::string& path, int error) { openErrors_[path] = error; }

  // Replacing a file: writes fail with `error` once `bytes` have gone.
  void FailWritesAfter(uint64_t bytes, int error) { writeFault_ = std::pair{bytes, error}; }
  // Replacing a file: flushing it to the disk fails with `error`.
  void FailSync(int error) { syncError_ = error; }
  // Replacing a file: the system refuses to put it in place of the old one.
  void FailCommit(int error) { commitError_ = error; }

  std::unique_ptr<ReadableFile> NewReadableFile(const std::string& path) override {
    if (const auto error = openErrors_.find(path); error != openErrors_.end())
      throw EFOpenError(FullPathName(path), SystemErrorText(error->second));
    std::unique_ptr<ReadableFile> file = EnvWrapper::NewReadableFile(path);
    const auto fault = reads_.find(path);
    if (fault == reads_.end()) return file;
    return std::make_unique<FaultyReadable>(std::move(file), fault->second);
  }

  std::unique_ptr<WritableFile> NewWritableFile(const std::string& path) override {
    return std::make_unique<FaultyWritable>(EnvWrapper::NewWritableFile(path), FullPathName(path),
                                            *this);
  }

 private:
  struct ReadFault {
    enum class Kind { Fail, Shrink } kind;
    uint64_t after;
  };

  class FaultyReadable final : public ReadableFileWrapper {
   public:
    FaultyReadable(std::unique_ptr<ReadableFile> target, ReadFault fault)
        : ReadableFileWrapper(std::move(target)), fault_(fault) {}

    size_t Read(void* buffer, size_t count) override {
      const uint64_t at = static_cast<uint64_t>(Position());
      if (at + count > fault_.after) {
        if (fault_.kind == ReadFault::Kind::Fail)
          throw EReadError(FullPathName(Path()), SystemErrorText(EIO));
        if (!shrunk_) {
          std::filesystem::resize_file(Path(), fault_.after);
          shrunk_ = true;
        }
      }
      return ReadableFileWrapper::Read(buffer, count);
    }

   private:
    const ReadFault fault_;
    bool shrunk_ = false;
  };

  class FaultyWritable final : public WritableFileWrapper {
   public:
    FaultyWritable(std::unique_ptr<WritableFile> target, std::string shownName,
                   const FaultEnv& faults)
        : WritableFileWrapper(std::move(target)),
          shownName_(std::move(shownName)),
          faults_(faults) {}

    void Write(const void* data, size_t count) override {
      if (faults_.writeFault_ && written_ + count > faults_.writeFault_->first)
        throw EWriteError(shownName_, SystemErrorText(faults_.writeFault_->second));
      written_ += count;
      WritableFileWrapper::Write(data, count);
    }
    void Sync() override {
      if (faults_.syncError_ != 0)
        throw EWriteError(shownName_, SystemErrorText(faults_.syncError_));
      WritableFileWrapper::Sync();
    }
    void Commit() override {
      if (faults_.commitError_ != 0) {
        // What the system would have done before it refused the rename.
        WritableFileWrapper::Sync();
        throw EFCreateError(shownName_, SystemErrorText(faults_.commitError_));
      }
      WritableFileWrapper::Commit();
    }

   private:
    const std::string shownName_;
    const FaultEnv& faults_;
    uint64_t written_ = 0;
  };

  std::map<std::string, ReadFault> reads_;
  std::map<std::string, int> openErrors_;
  std::optional<std::pair<uint64_t, int>> writeFault_;
  int syncError_ = 0;
  int commitError_ = 0;
};

}  // namespace morvalin::testing
