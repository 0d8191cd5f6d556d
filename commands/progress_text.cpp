#include "commands/progress_text.h"

#include <cmath>
#include <cstdio>

namespace morvalin {

std::string FormatBytes(uint64_t bytes) {
  static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  while (value >= 1000 && unit + 1 < std::size(kUnits)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  if (unit == 0 || value >= 100) {
    std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  }
  return text;
}

std::string FormatDuration(double seconds) {
  const auto total = static_cast<long long>(std::llround(std::max(seconds, 0.0)));
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                  total % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  }
  return text;
}

ProgressText ProgressDescriber::Describe(const ProgressSnapshot& s, Clock::time_point now) {
  ProgressText text;
  switch (s.phase) {
    case CommandPhase::Idle:
      text.phase = "Starting";
      return text;
    case CommandPhase::Searching:
      text.phase = "Searching";
      text.detail = std::to_string(s.foldersSearched) + " folders, " +
                    std::to_string(s.filesFound) + " textures found";
      return text;
    case CommandPhase::Writing:
      text.phase = "Writing";
      text.detail = std::to_string(s.filesTotal) + " textures done";
      text.percent = 100;
      return text;
    case CommandPhase::Digesting:
      break;
  }
  text.phase = "Digesting";
  if (lastTime_) {
    const double elapsed = std::chrono::duration<double>(now - *lastTime_).count();
    if (elapsed >= 0.2) {
      const double rate = static_cast<double>(s.bytesDone - lastBytes_) / elapsed;
      // An exponential average over a few seconds: steady, yet it follows a
      // real change of speed (a cached part of the tree, a slower disk).
      smoothedRate_ = smoothedRate_ == 0 ? rate : 0.8 * smoothedRate_ + 0.2 * rate;
      lastTime_ = now;
      lastBytes_ = s.bytesDone;
      if (smoothedRate_ > 0 && s.bytesTotal >= s.bytesDone) {
        const double left = static_cast<double>(s.bytesTotal - s.bytesDone) / smoothedRate_;
        smoothedSecondsLeft_ =
            smoothedSecondsLeft_ < 0 ? left : 0.7 * (smoothedSecondsLeft_ - elapsed) + 0.3 * left;
        if (smoothedSecondsLeft_ < 0) smoothedSecondsLeft_ = left;
      }
    }
  } else {
    lastTime_ = now;
    lastBytes_ = s.bytesDone;
  }
  text.detail = std::to_string(s.filesDone) + " of " + std::to_string(s.filesTotal) +
                " textures, " + FormatBytes(s.bytesDone) + " of " + FormatBytes(s.bytesTotal);
  if (smoothedRate_ > 0)
    text.detail += ", " + FormatBytes(static_cast<uint64_t>(smoothedRate_)) + "/s";
  if (smoothedSecondsLeft_ >= 0)
    text.remaining = "about " + FormatDuration(smoothedSecondsLeft_) + " left";
  if (s.bytesTotal > 0) {
    text.percent = static_cast<int>(s.bytesDone * 100 / s.bytesTotal);
  } else if (s.filesTotal > 0) {
    text.percent = static_cast<int>(s.filesDone * 100 / s.filesTotal);
  } else {
    text.percent = 100;
  }
  if (text.percent > 100) text.percent = 100;
  return text;
}

}  // namespace morvalin
