#include "commands/progress_text.h"

#include <algorithm>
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

namespace {

// The first moments of a run (opening files, filling the read-ahead, the
// cache's first hits) say little about its speed: an estimate waits for a
// few seconds of digesting or a few percent of the bytes.
constexpr double kSteadySeconds = 3;
constexpr double kSteadyShare = 0.03;
// Even a share that comes fast needs more than one reading of the rate.
constexpr double kShortestSampleSeconds = 0.5;

std::string Joined(const std::vector<std::string>& parts) {
  std::string line;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!line.empty()) line += ", ";
    line += part;
  }
  return line;
}

// Adds `line` unless it is no shorter than the last one.
void AddShorter(ProgressText& text, std::string line) {
  const size_t longest =
      text.shorterLines.empty() ? text.Line().size() : text.shorterLines.back().size();
  if (!line.empty() && line.size() < longest) text.shorterLines.push_back(std::move(line));
}

}  // namespace

std::string ProgressText::Line() const {
  std::string line = phase;
  const std::string rest = Joined({detail, remaining});
  if (!rest.empty()) line += ": " + rest;
  return line;
}

void ProgressDescriber::Estimate(const ProgressSnapshot& s, Clock::time_point now) {
  if (!digestStart_) {
    digestStart_ = lastTime_ = now;
    startBytes_ = lastBytes_ = s.bytesDone;
    return;
  }
  const double elapsed = std::chrono::duration<double>(now - *lastTime_).count();
  if (elapsed < 0.2) return;
  const double rate = static_cast<double>(s.bytesDone - lastBytes_) / elapsed;
  // An exponential average over a few seconds: steady, yet it follows a
  // real change of speed (a cached part of the tree, a slower disk).
  smoothedRate_ = smoothedRate_ == 0 ? rate : 0.8 * smoothedRate_ + 0.2 * rate;
  lastTime_ = now;
  lastBytes_ = s.bytesDone;
  if (s.bytesTotal < s.bytesDone) return;
  // What the cache let go unread is not waited for.
  const uint64_t settled = std::min(s.bytesDone + s.bytesLeftUnread, s.bytesTotal);
  const double sinceStart = std::chrono::duration<double>(now - *digestStart_).count();
  const uint64_t bytesSinceStart = s.bytesDone - startBytes_;
  if (smoothedSecondsLeft_ < 0) {
    const bool steady =
        sinceStart >= kSteadySeconds ||
        (sinceStart >= kShortestSampleSeconds &&
         static_cast<double>(bytesSinceStart) >= kSteadyShare * static_cast<double>(s.bytesTotal));
    if (!steady || smoothedRate_ <= 0) return;
    // The smoothed rate has all but forgotten the slow first moments by now.
    smoothedSecondsLeft_ = static_cast<double>(s.bytesTotal - settled) / smoothedRate_;
    return;
  }
  if (smoothedRate_ <= 0) return;
  const double left = static_cast<double>(s.bytesTotal - settled) / smoothedRate_;
  smoothedSecondsLeft_ = 0.7 * (smoothedSecondsLeft_ - elapsed) + 0.3 * left;
  if (smoothedSecondsLeft_ < 0) smoothedSecondsLeft_ = left;
}

ProgressText ProgressDescriber::Describe(const ProgressSnapshot& s, Clock::time_point now) {
  ProgressText text;
  switch (s.phase) {
    case CommandPhase::Idle:
      text.phase = "Starting";
      return text;
    case CommandPhase::Searching: {
      text.phase = "Searching";
      const std::string found = std::to_string(s.filesFound);
      text.detail = std::to_string(s.foldersSearched) + " folders, " + found + " textures found";
      AddShorter(text, "Searching: " + found + " textures found");
      AddShorter(text, "Searching: " + found);
      AddShorter(text, found);
      return text;
    }
    case CommandPhase::Writing:
      text.phase = "Writing";
      text.detail = std::to_string(s.filesTotal) + " textures done";
      text.percent = 100;
      AddShorter(text, "Writing");
      return text;
    case CommandPhase::Digesting:
      break;
  }
  text.phase = "Digesting";
  Estimate(s, now);
  const std::string files = std::to_string(s.filesDone) + " of " + std::to_string(s.filesTotal);
  const std::string bytes = FormatBytes(s.bytesDone) + " of " + FormatBytes(s.bytesTotal);
  const std::string rate =
      smoothedRate_ > 0 ? FormatBytes(static_cast<uint64_t>(smoothedRate_)) + "/s" : "";
  // How the files done were settled, once the cache spared any reading, or
  // why it does not.
  std::string how;
  if (!s.readingNote.empty()) {
    how = "every file read in full (" + s.readingNote + ")";
  } else if (s.filesPassedOver + s.filesFromCache > 0) {
    how = std::to_string(s.filesReadInFull) + " read in full, " +
          std::to_string(s.filesPassedOver) + " passed by size or first bytes, " +
          std::to_string(s.filesFromCache) + " from the cache";
  }
  text.detail = Joined({files + " textures", bytes, rate, how});
  std::string timeLeft;
  if (smoothedSecondsLeft_ >= 0) {
    timeLeft = FormatDuration(smoothedSecondsLeft_);
    text.remaining = "about " + timeLeft + " left";
  }
  if (s.bytesTotal > 0) {
    // What the cache let go unread counts as done.
    text.percent = static_cast<int>(std::min(s.bytesDone + s.bytesLeftUnread, s.bytesTotal) * 100 /
                                    s.bytesTotal);
  } else if (s.filesTotal > 0) {
    text.percent = static_cast<int>(s.filesDone * 100 / s.filesTotal);
  } else {
    text.percent = 100;
  }
  if (text.percent > 100) text.percent = 100;
  // Shorter lines give up the rate first, then the bytes for the share done,
  // then words; the count of textures and the time left stay longest.
  const std::string percent = std::to_string(text.percent) + "%";
  const std::string shortLeft = timeLeft.empty() ? "" : timeLeft + " left";
  AddShorter(text, "Digesting: " + Joined({files + " textures", bytes, text.remaining}));
  AddShorter(text, "Digesting: " + Joined({files + " textures", percent, text.remaining}));
  AddShorter(text, "Digesting: " + Joined({files + " textures", shortLeft}));
  AddShorter(text, "Digesting: " +
                       Joined({std::to_string(s.filesDone) + "/" + std::to_string(s.filesTotal),
                               shortLeft}));
  AddShorter(text, Joined({percent, shortLeft}));
  AddShorter(text, percent);
  return text;
}

}  // namespace morvalin
