#include "cli/progress_line.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "commands/progress_text.h"

namespace morvalin::cli {

void ProgressLine::Start(const CommandMonitor& monitor) {
  thread_ = std::thread([this, &monitor] {
    ProgressDescriber describer;
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) {
      const ProgressText text =
          describer.Describe(monitor.Snapshot(), ProgressDescriber::Clock::now());
      std::string line = text.phase + ": " + text.detail;
      if (!text.remaining.empty()) line += ", " + text.remaining;
      // Carriage return, the line, then erase whatever a longer line left.
      std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
      std::fflush(stderr);
    }
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
  });
}

void ProgressLine::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace morvalin::cli
