#include "scan/batch/digest_pipeline.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/errors.h"
#include "scan/batch/look_before_reading.h"

namespace morvalin {

DigestPipeline::DigestPipeline(const TStringList& files, CommandMonitor& monitor,
                               PipelineOptions options, Env& env)
    : files_(files), monitor_(monitor), env_(env), options_(std::move(options)) {
  const auto count = static_cast<size_t>(files.Count());
  slots_.resize(count);
  // No worker runs yet, so a stop thrown here leaves nothing behind.
  if (options_.shortcuts != nullptr && options_.shortcuts->MayDecideUnread()) {
    // Each index once, and no worker yet: the look's threads fill the
    // slots and the bytes without the lock.
    decidedUnread_.assign(count, 0);
    firstBytesMatched_.assign(count, 0);
    DeviceProbes probes;
    LookOutcomes outcomes;
    outcomes.decided = [this](size_t index, FileDigest outcome) {
      slots_[index] = Slot{std::move(outcome), nullptr, true};
      decidedUnread_[index] = 1;
    };
    outcomes.firstBytesMatched = [this](size_t index) { firstBytesMatched_[index] = 1; };
    sizes_ = LookBeforeReading(files, monitor_, env_, *options_.shortcuts, outcomes, probes);
    SkipDecidedUnread();
    JudgeDevice(probes);
  } else {
    sizes_ = FileSizesOf(files, monitor_, env_);
    DeviceProbes probes;
    JudgeDevice(probes);
  }
  uint64_t total = 0;
  for (const uint64_t size : sizes_) total += size;
  monitor_.StartDigesting(count, total);
  // Every file settled by the look: nothing is left to read.
  if (nextToTake_ == count) return;
  try {
    StartWorkers(count);
  } catch (...) {
    // The system would start no more threads: those started must end
    // before the members they use go.
    Stop();
    for (std::thread& thread : threads_) thread.join();
    throw;
  }
}

void DigestPipeline::JudgeDevice(DeviceProbes& probes) {
  if (!options_.orderByProbes || options_.order == ReadOrder::ManyFilesAtOnce) return;
  // Nothing else told, the first files' first reads tell: a disk that says
  // it rotates but reads small parts of many files at once without seeking
  // has its files read many at once.
  if (!probes.ShowNoSeekPenalty() && !probes.ShowSeekPenalty())
    ProbeFirstReads(files_, nextToTake_, decidedUnread_, env_, probes);
  if (probes.ShowNoSeekPenalty()) options_.order = ReadOrder::ManyFilesAtOnce;
}

void DigestPipeline::StartWorkers(size_t count) {
  if (!options_.worker && options_.order == ReadOrder::OneFileAfterAnother) {
    const unsigned workers =
        DigestWorkerCount(options_.workers, !DigestsOneAtATime(options_.kernel), count);
    threads_.emplace_back([this, workers] {
      ReadAheadOptions readAhead;
      readAhead.kernel = options_.kernel;
      readAhead.digestWorkers = workers;
      readAhead.poolBytes = options_.readPoolBytes;
      readAhead.onRead = options_.onRead;
      DigestJobsReadAhead(*this, readAhead, env_);
    });
    return;
  }
  const unsigned workers = DigestWorkerCount(options_.workers, false, count);
  if (!options_.worker) {
    options_.worker = [kernel = options_.kernel, &env = env_](DigestJobs& jobs) {
      DigestJobsMultiBuffer(jobs, kernel, env);
    };
  }
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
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

void DigestPipeline::WakeForCancel() {
  // Taken and let go first, so that a command between its look at the flag
  // and its wait cannot miss the notice.
  { std::lock_guard lock(mutex_); }
  resultReady_.notify_all();
}

bool DigestPipeline::MayTake(bool holding) const {
  // Room ahead: a bound on files and on bytes, but a file is always taken
  // when the command is waiting for it, and by a taker that holds files only
  // it can finish (the file the command waits for may be one of them).
  if (stopping_ || nextToTake_ == slots_.size()) return true;
  if (nextToTake_ == nextToConsume_ || holding) return true;
  return nextToTake_ - nextToConsume_ < options_.maxFilesAhead &&
         bytesAhead_ + sizes_[nextToTake_] <= options_.maxBytesAhead;
}

bool DigestPipeline::TakeMayWait() {
  std::lock_guard lock(mutex_);
  return !MayTake(false);
}

bool DigestPipeline::Take(size_t& index, std::string& path, bool holding) {
  std::unique_lock lock(mutex_);
  workAvailable_.wait(lock, [&] { return MayTake(holding); });
  if (stopping_ || nextToTake_ == slots_.size()) return false;
  index = nextToTake_++;
  bytesAhead_ += sizes_[index];
  path = files_[static_cast<int>(index)];
  SkipDecidedUnread();
  return true;
}

void DigestPipeline::SkipDecidedUnread() {
  while (nextToTake_ < decidedUnread_.size() && decidedUnread_[nextToTake_] != 0) {
    bytesAhead_ += sizes_[nextToTake_];
    ++nextToTake_;
  }
}

void DigestPipeline::Finish(size_t index, FileDigest result) {
  Complete(index, Slot{std::move(result), nullptr, true});
}

void DigestPipeline::Fail(size_t index, std::exception_ptr error) {
  Complete(index, Slot{{}, std::move(error), true});
}

void DigestPipeline::Complete(size_t index, Slot result) {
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

void DigestPipeline::TakeReadyResults() {
  std::unique_lock lock(mutex_);
  // The room of the results handed out since the last call goes back to
  // the workers at once: one wake-up for them all, not one per file.
  if (nextToConsume_ < nextToDeliver_) {
    for (size_t i = nextToConsume_; i < nextToDeliver_; ++i) bytesAhead_ -= sizes_[i];
    nextToConsume_ = nextToDeliver_;
    workAvailable_.notify_all();
  }
  const Slot& slot = slots_[nextToConsume_];
  // A cancel can come while every worker waits on a slow disk: it wakes this
  // wait, but for one set by a signal handler, which is looked for often.
  while (!slot.ready) {
    monitor_.ThrowIfCancelled();
    if (monitor_.CancelMayComeUnwoken()) {
      resultReady_.wait_for(lock, std::chrono::milliseconds(50));
    } else {
      resultReady_.wait(lock);
    }
  }
  // A slot once ready is never written again, so the command reads the run
  // of ready ones without the lock. A bounded run leaves the workers most
  // of the room ahead meanwhile.
  const size_t end = std::min(slots_.size(), nextToConsume_ + kMostResultsAtOnce);
  readyEnd_ = nextToConsume_ + 1;
  while (readyEnd_ < end && slots_[readyEnd_].ready) ++readyEnd_;
}

FileDigest DigestPipeline::NextFile() {
  if (nextToDeliver_ >= slots_.size()) throw Exception("no file left to digest");
  if (nextToDeliver_ == readyEnd_) TakeReadyResults();
  monitor_.ThrowIfCancelled();
  const size_t index = nextToDeliver_++;
  Slot& slot = slots_[index];
  monitor_.FileDone();
  if (slot.error) std::rethrow_exception(std::exchange(slot.error, nullptr));
  const uint64_t size = sizes_[index];
  switch (slot.result.source) {
    case DigestSource::ReadInFull:
      monitor_.FileReadInFull();
      break;
    case DigestSource::FromCache:
      monitor_.FileFromCache(size);
      break;
    case DigestSource::PassedBySize:
    case DigestSource::PassedByPrefix:
      monitor_.FilePassedOver(size);
      break;
  }
  if (options_.shortcuts != nullptr) options_.shortcuts->Learn(slot.result);
  return std::move(slot.result);
}

}  // namespace morvalin
