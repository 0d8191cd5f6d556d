#include "cli/progress_line.h"

#include <chrono>
#include <cstdio>

#include "platform/terminal.h"

namespace morvalin::cli {

namespace {

constexpr size_t kUnknownWidth = 80;

}  // namespace

std::string FitToColumns(const ProgressText& text, size_t columns) {
  if (columns == 0) columns = kUnknownWidth;
  const size_t room = columns - 1;
  // The lines are plain ASCII (counts, units, the phase), one column a byte.
  std::string line = text.Line();
  if (line.size() <= room) return line;
  for (const std::string& shorter : text.shorterLines) {
    line = shorter;
    if (line.size() <= room) return line;
  }
  return line.substr(0, room);
}

void ProgressLine::Start(const CommandMonitor& monitor) {
  thread_ = std::thread([this, &monitor] {
    ProgressDescriber describer;
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; })) {
      const ProgressText text =
          describer.Describe(monitor.Snapshot(), ProgressDescriber::Clock::now());
      // The width is asked at every redraw, so a resized terminal gets a line
      // that fits from the next redraw on.
      const std::string line = FitToColumns(text, static_cast<size_t>(StandardErrorColumns()));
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
