#include "commands/digest_pipeline.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/errors.h"
#include "platform/file_info.h"

namespace morvalin {

namespace {

// Files the calling worker has taken and not yet finished or failed. Each
// worker thread belongs to one pipeline, so a plain per-thread count does.
thread_local size_t tFilesInHand = 0;

}  // namespace

unsigned DefaultDigestWorkers(const std::string& folder) {
  return IsOnRotationalDisk(folder) ? 1 : UsableCores();
}

DigestPipeline::DigestPipeline(const TStringList& files, CommandMonitor& monitor,
                               PipelineOptions options)
    : files_(files), monitor_(monitor), options_(std::move(options)) {
  const auto count = static_cast<size_t>(files.Count());
  sizes_.reserve(count);
  uint64_t total = 0;
  for (const std::string& path : files.Lines()) {
    sizes_.push_back(FileSizeOrZero(path));
    total += sizes_.back();
  }
  slots_.resize(count);
  monitor_.StartDigesting(count, total);

  if (!options_.worker) {
    options_.worker = [kernel = FastestMd5Kernel()](DigestJobs& jobs) {
      DigestJobsMultiBuffer(jobs, kernel);
    };
  }
  const unsigned workers = std::clamp<unsigned>(options_.workers, 1, 64);
  const auto started = std::min<size_t>(workers, std::max<size_t>(count, 1));
  threads_.reserve(started);
  for (size_t i = 0; i < started; ++i) {
    threads_.emplace_back([this] { options_.worker(*this); });
  }
}

DigestPipeline::~DigestPipeline() {
  Stop();
  for (std::thread& thread : threads_) thread.join();
}

void DigestPipeline::Stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  workAvailable_.notify_all();
  resultReady_.notify_all();
}

bool DigestPipeline::Take(size_t& index, std::string& path) {
  std::unique_lock lock(mutex_);
  // Room ahead: a bound on files and on bytes, but a file is always taken
  // when the command is waiting for it. A worker that still has files in hand
  // (lanes of the multi-buffer engine) never waits: the file the command
  // waits for may be one of them.
  workAvailable_.wait(lock, [&] {
    if (stopping_ || nextToTake_ == slots_.size()) return true;
    if (nextToTake_ == nextToConsume_ || tFilesInHand > 0) return true;
    return nextToTake_ - nextToConsume_ < options_.maxFilesAhead &&
           bytesAhead_ + sizes_[nextToTake_] <= options_.maxBytesAhead;
  });
  if (stopping_ || nextToTake_ == slots_.size()) return false;
  index = nextToTake_++;
  ++tFilesInHand;
  bytesAhead_ += sizes_[index];
  path = files_[static_cast<int>(index)];
  return true;
}

void DigestPipeline::Finish(size_t index, FileDigest result) {
  Complete(index, Slot{std::move(result), nullptr, true});
}

void DigestPipeline::Fail(size_t index, std::exception_ptr error) {
  Complete(index, Slot{{}, std::move(error), true});
}

void DigestPipeline::Complete(size_t index, Slot result) {
  --tFilesInHand;
  std::lock_guard lock(mutex_);
  slots_[index] = std::move(result);
  if (index == nextToConsume_) resultReady_.notify_all();
}

bool DigestPipeline::MayRead() {
  if (monitor_.CancelRequested()) return false;
  std::lock_guard lock(mutex_);
  return !stopping_;
}

void DigestPipeline::BytesRead(size_t count) { monitor_.BytesRead(count); }

FileDigest DigestPipeline::NextFile() {
  std::unique_lock lock(mutex_);
  if (nextToConsume_ >= slots_.size()) throw Exception("no file left to digest");
  Slot& slot = slots_[nextToConsume_];
  // Poll for a cancel, which can come while every worker waits on a slow disk.
  while (!slot.ready) {
    monitor_.ThrowIfCancelled();
    resultReady_.wait_for(lock, std::chrono::milliseconds(50));
  }
  monitor_.ThrowIfCancelled();
  bytesAhead_ -= sizes_[nextToConsume_];
  ++nextToConsume_;
  workAvailable_.notify_all();
  monitor_.FileDone();
  if (slot.error) std::rethrow_exception(std::exchange(slot.error, nullptr));
  return std::move(slot.result);
}

}  // namespace morvalin
