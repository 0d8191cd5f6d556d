#include "scan/command_monitor.h"

#include "platform/errors.h"

namespace morvalin {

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
  return s;
}

void CommandMonitor::Reset() {
  phase_ = CommandPhase::Idle;
  folders_ = 0;
  filesFound_ = 0;
  filesDone_ = 0;
  filesTotal_ = 0;
  bytesDone_ = 0;
  bytesTotal_ = 0;
}

}  // namespace morvalin
