// Progress of the running command and the user's request to cancel it. The
// command and its workers write it from any thread; the front end reads it
// a few times a second.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace morvalin {

enum class CommandPhase { Idle, Searching, Digesting, Writing };

struct ProgressSnapshot {
  CommandPhase phase = CommandPhase::Idle;
  uint64_t foldersSearched = 0;
  uint64_t filesFound = 0;
  uint64_t filesDone = 0;
  uint64_t filesTotal = 0;
  uint64_t bytesDone = 0;
  uint64_t bytesTotal = 0;
  // How the files done were settled: read in full, passed over as no
  // duplicate by their size or first bytes, or their digest taken from the
  // cache; and the sizes of the files not read in full.
  uint64_t filesReadInFull = 0;
  uint64_t filesPassedOver = 0;
  uint64_t filesFromCache = 0;
  uint64_t bytesLeftUnread = 0;
  // Why every file is read in full although a cache is kept; empty otherwise.
  std::string readingNote;
};

class CommandMonitor {
 public:
  void Start(CommandPhase phase) { phase_.store(phase, std::memory_order_relaxed); }
  void FolderSearched(uint64_t filesSoFar) {
    folders_.fetch_add(1, std::memory_order_relaxed);
    filesFound_.store(filesSoFar, std::memory_order_relaxed);
  }
  void StartDigesting(uint64_t files, uint64_t bytes) {
    filesTotal_.store(files, std::memory_order_relaxed);
    bytesTotal_.store(bytes, std::memory_order_relaxed);
    phase_.store(CommandPhase::Digesting, std::memory_order_relaxed);
  }
  void FileDone() { filesDone_.fetch_add(1, std::memory_order_relaxed); }
  void BytesRead(uint64_t count) { bytesDone_.fetch_add(count, std::memory_order_relaxed); }
  void FileReadInFull() { filesReadInFull_.fetch_add(1, std::memory_order_relaxed); }
  void FilePassedOver(uint64_t size) {
    filesPassedOver_.fetch_add(1, std::memory_order_relaxed);
    bytesLeftUnread_.fetch_add(size, std::memory_order_relaxed);
  }
  void FileFromCache(uint64_t size) {
    filesFromCache_.fetch_add(1, std::memory_order_relaxed);
    bytesLeftUnread_.fetch_add(size, std::memory_order_relaxed);
  }
  void SetReadingNote(std::string note);

  // Asked from any thread but a signal handler's: the command stops at its
  // next read, and a command that waits for a file is woken (CancelWaker).
  void RequestCancel();
  // The flag behind RequestCancel, for a signal handler to set: it may take
  // no lock, so it wakes no one, and a command that waits looks at the flag
  // every little while from the moment it was handed out.
  std::atomic<bool>& CancelFlag();
  bool CancelRequested() const { return cancel_.load(std::memory_order_relaxed); }
  // True once CancelFlag was handed out: a wait must not rely on a waker.
  bool CancelMayComeUnwoken() const {
    return cancelMayComeUnwoken_.load(std::memory_order_relaxed);
  }
  // Throws ECancelled once a cancel was requested.
  void ThrowIfCancelled() const;

  ProgressSnapshot Snapshot() const;
  // Back to the progress of a command that has not started. A cancel asked
  // for already stands: the front end may cancel before the command has
  // come this far, and the command then stops before it begins.
  void Reset();

 private:
  std::atomic<CommandPhase> phase_{CommandPhase::Idle};
  std::atomic<uint64_t> folders_{0};
  std::atomic<uint64_t> filesFound_{0};
  std::atomic<uint64_t> filesDone_{0};
  std::atomic<uint64_t> filesTotal_{0};
  std::atomic<uint64_t> bytesDone_{0};
  std::atomic<uint64_t> bytesTotal_{0};
  std::atomic<uint64_t> filesReadInFull_{0};
  std::atomic<uint64_t> filesPassedOver_{0};
  std::atomic<uint64_t> filesFromCache_{0};
  std::atomic<uint64_t> bytesLeftUnread_{0};
  mutable std::mutex noteMutex_;
  std::string readingNote_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> cancelMayComeUnwoken_{false};
  std::mutex wakerMutex_;  // RequestCancel against the waker's end
  const std::function<void()>* waker_ = nullptr;

  friend class CancelWaker;
};

// While it lives, RequestCancel on `monitor` calls `wake` on the thread that
// asked, once the flag is set, so that a command waiting for its next file
// sees the cancel at once. One at a time for a monitor. `wake` must not ask
// for a cancel itself.
class CancelWaker {
 public:
  CancelWaker(CommandMonitor& monitor, std::function<void()> wake);
  // Once it returns, `wake` is not running and will not be called again.
  ~CancelWaker();
  CancelWaker(const CancelWaker&) = delete;
  CancelWaker& operator=(const CancelWaker&) = delete;

 private:
  CommandMonitor& monitor_;
  const std::function<void()> wake_;
};

}  // namespace morvalin
