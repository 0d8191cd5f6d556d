// A progress line on standard error that redraws itself a few times a
// second while a command runs, always within one row of the terminal.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "commands/progress_text.h"
#include "scan/command_monitor.h"

namespace morvalin::cli {

// The longest of `text`'s lines that fits `columns`, cut when none does. It
// stays off the last column, where a terminal may already wrap; a line that
// wraps can no longer be redrawn in place. No width known (0) counts as 80.
std::string FitToColumns(const ProgressText& text, size_t columns);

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
