// Digests the files of a command on worker threads, reading ahead in search
// order, and hands the results back strictly in that order, so the command
// does each lookup, move and stop exactly where a one-by-one loop would.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "scan/batch/device_probes.h"
#include "scan/batch/digest_jobs.h"
#include "scan/batch/multi_md5.h"
#include "scan/batch/read_ahead.h"
#include "scan/batch/read_order.h"
#include "scan/batch/read_shortcuts.h"
#include "scan/command_monitor.h"
#include "store/string_list.h"

namespace morvalin {

// Results the command takes at a time, with one look under the lock.
inline constexpr size_t kMostResultsAtOnce = 32;

struct PipelineOptions {
  unsigned workers = 0;  // digest workers; 0: as DigestWorkerCount chooses
  ReadOrder order = ReadOrder::OneFileAfterAnother;
  // The order was taken from the disk's own word that it rotates: when the
  // look before reading read files' first bytes and the device answered
  // them as one without seek penalty, the rest is read many files at once.
  bool orderByProbes = false;
  Md5Kernel kernel = FastestMd5Kernel();
  uint64_t readPoolBytes = kReadPoolBytes;     // OneFileAfterAnother: memory for what is read ahead
  size_t maxFilesAhead = 512;                  // files taken but not yet consumed
  uint64_t maxBytesAhead = uint64_t{1} << 30;  // their bytes, but always one per worker
  // OneFileAfterAnother: called after each read request.
  std::function<void(const ReadRecord&)> onRead;
  // When set, what each worker runs instead, reading for itself.
  std::function<void(DigestJobs&)> worker;
  // What may be left unread, and what learns from each file's outcome;
  // must outlive the pipeline. Nothing: every file is read in full.
  ReadShortcuts* shortcuts = nullptr;
};

class DigestPipeline : private DigestJobs {
 public:
  // Starts digesting `files` (which must outlive the pipeline), opening and
  // sizing them through `env` (which must outlive it too). Reports file and
  // byte counts to `monitor` and stops reading once it is cancelled.
  // ECancelled when cancelled while the files' sizes are taken, before any
  // file is read.
  DigestPipeline(const TStringList& files, CommandMonitor& monitor, PipelineOptions options,
                 Env& env = Env::Default());
  // Stops the workers (abandoning what they have in hand) and waits for them.
  ~DigestPipeline() override;
  DigestPipeline(const DigestPipeline&) = delete;
  DigestPipeline& operator=(const DigestPipeline&) = delete;

  // The digest of the next file in search order, with the identity of the
  // file that was read; waits for it. Throws that file's error (EFOpenError,
  // EReadError), or ECancelled once cancelled.
  FileDigest NextFile();
  // The same, the digest only.
  std::string Next() { return NextFile().digest; }

  // How the files are read: the order asked for, or the one the look's
  // reads showed.
  ReadOrder Order() const { return options_.order; }

 private:
  struct Slot {
    FileDigest result;
    std::exception_ptr error;
    bool ready = false;
  };

  // Settles the reading order by `probes`, or by reads of the first files'
  // first bytes when they do not tell, for a disk that says it rotates.
  void JudgeDevice(DeviceProbes& probes);
  void StartWorkers(size_t count);
  bool Take(size_t& index, std::string& path, bool holding) override;
  bool TakeMayWait() override;
  // Under the lock: Take need not wait.
  bool MayTake(bool holding) const;
  // Under the lock: moves the next file to take past those whose outcome
  // the look before reading gave, so that the readers never see them.
  void SkipDecidedUnread();
  void Finish(size_t index, FileDigest result) override;
  void Fail(size_t index, std::exception_ptr error) override;
  // Stores a file's result and wakes the command if it waits for that file.
  void Complete(size_t index, Slot result);
  bool MayRead() override;
  void BytesRead(size_t count) override;
  ReadShortcuts* Shortcuts() override { return options_.shortcuts; }
  bool FirstBytesMatched(size_t index) const override {
    return index < firstBytesMatched_.size() && firstBytesMatched_[index] != 0;
  }
  // Hands back the room of the results delivered so far, waits for the next
  // one and finds the ready ones after it. ECancelled while it waits.
  void TakeReadyResults();
  void Stop();
  // On a cancel: wakes the command if it waits for its file.
  void WakeForCancel();

  const TStringList& files_;
  CommandMonitor& monitor_;
  Env& env_;
  PipelineOptions options_;
  std::vector<uint64_t> sizes_;
  // 1 where the look before reading decided the file, and where it read
  // the file's first bytes and found them to match (one byte each, as the
  // look's threads set them at once; read by the workers only after).
  std::vector<uint8_t> decidedUnread_;
  std::vector<uint8_t> firstBytesMatched_;

  std::mutex mutex_;
  std::condition_variable workAvailable_;  // workers wait for room ahead
  std::condition_variable resultReady_;    // the command waits for its file
  std::vector<Slot> slots_;
  size_t nextToTake_ = 0;
  size_t nextToConsume_ = 0;  // room is held up to here
  // The command's own: the next result to deliver, and the end of the run
  // of results known ready (delivered without the lock).
  size_t nextToDeliver_ = 0;
  size_t readyEnd_ = 0;
  uint64_t bytesAhead_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  // Last: gone before anything it wakes.
  CancelWaker cancelWaker_{monitor_, [this] { WakeForCancel(); }};
};

}  // namespace morvalin
