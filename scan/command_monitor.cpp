/*
 * Implements the cancel request, the progress snapshot and reset, and the waker that a waiting
 * command registers. The counters are relaxed atomics loaded one by one, so a snapshot is not one
 * consistent instant; only the reading note takes a lock. Cancelling sets the flag and then calls
 * the registered waker under wakerMutex_. CancelWaker's constructor and destructor hold the same
 * mutex while they set and clear the pointer.
 */
#include "scan/command_monitor.h"

#include <utility>

#include "platform/errors.h"

namespace morvalin {

void CommandMonitor::RequestCancel() {
  cancel_.store(true, std::memory_order_relaxed);
  std::lock_guard lock(wakerMutex_);
  // Holding the lock across the call is what makes ~CancelWaker wait until a wake already running
  // has ended.
  if (waker_ != nullptr) (*waker_)();
}

std::atomic<bool>& CommandMonitor::CancelFlag() {
  // Set before the wake below, so a command woken here already finds it true and stops relying on
  // a waker.
  cancelMayComeUnwoken_.store(true, std::memory_order_relaxed);
  // A command already waiting starts to look at the flag.
  std::lock_guard lock(wakerMutex_);
  if (waker_ != nullptr) (*waker_)();
  return cancel_;
}

CancelWaker::CancelWaker(CommandMonitor& monitor, std::function<void()> wake)
    : monitor_(monitor), wake_(std::move(wake)) {
  std::lock_guard lock(monitor_.wakerMutex_);
  monitor_.waker_ = &wake_;
}

CancelWaker::~CancelWaker() {
  std::lock_guard lock(monitor_.wakerMutex_);
  monitor_.waker_ = nullptr;
}

void CommandMonitor::ThrowIfCancelled() const {
  if (CancelRequested()) throw ECancelled();
}

ProgressSnapshot CommandMonitor::Snapshot() const {
  ProgressSnapshot s;
  s.phase = phase_.load(std::memory_order_relaxed);
  s.foldersSearched = folders_.load(std::memory_order_relaxed);
  s.filesFound = filesFound_.load(std::memory_order_relaxed);
  s.filesDone = filesDone_.load(std::memory_order_relaxed);
  s.filesTotal = filesTotal_.load(std::memory_order_relaxed);
  s.bytesDone = bytesDone_.load(std::memory_order_relaxed);
  s.bytesTotal = bytesTotal_.load(std::memory_order_relaxed);
  s.filesReadInFull = filesReadInFull_.load(std::memory_order_relaxed);
  s.filesPassedOver = filesPassedOver_.load(std::memory_order_relaxed);
  s.filesFromCache = filesFromCache_.load(std::memory_order_relaxed);
  s.bytesLeftUnread = bytesLeftUnread_.load(std::memory_order_relaxed);
  std::lock_guard lock(noteMutex_);
  s.readingNote = readingNote_;
  return s;
}

void CommandMonitor::SetReadingNote(std::string note) {
  std::lock_guard lock(noteMutex_);
  readingNote_ = std::move(note);
}

void CommandMonitor::Reset() {
  phase_ = CommandPhase::Idle;
  folders_ = 0;
  filesFound_ = 0;
  filesDone_ = 0;
  filesTotal_ = 0;
  bytesDone_ = 0;
  bytesTotal_ = 0;
  filesReadInFull_ = 0;
  filesPassedOver_ = 0;
  filesFromCache_ = 0;
  bytesLeftUnread_ = 0;
  SetReadingNote({});
}

}  // namespace morvalin
