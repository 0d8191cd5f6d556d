// A progress line on standard error that redraws itself a few times a
// second while a command runs.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "scan/command_monitor.h"

namespace morvalin::cli {

class ProgressLine {
 public:
  ProgressLine() = default;
  ~ProgressLine() { Stop(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Starts drawing what `monitor` says.
  void Start(const CommandMonitor& monitor);
  // Stops drawing and erases the line. Safe to call more than once.
  void Stop();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace morvalin::cli
