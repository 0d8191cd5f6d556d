#include "commands/progress_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvalin {
namespace {

TEST(ProgressText, FormatsBytesAndDurations) {
  EXPECT_EQ(FormatBytes(17), "17 B");
  EXPECT_EQ(FormatBytes(12'345), "12.3 kB");
  EXPECT_EQ(FormatBytes(980'000'000), "980 MB");
  EXPECT_EQ(FormatBytes(1'500'000'000), "1.5 GB");
  EXPECT_EQ(FormatDuration(7.4), "0:07");
  EXPECT_EQ(FormatDuration(754), "12:34");
  EXPECT_EQ(FormatDuration(3723), "1:02:03");
}

int ShownSeconds(const std::string& remaining) {
  int minutes = 0, seconds = 0;
  EXPECT_EQ(std::sscanf(remaining.c_str(), "about %d:%d left", &minutes, &seconds), 2) << remaining;
  return minutes * 60 + seconds;
}

// A run redrawn every quarter second. Its first moments are slow (files
// opened, the read-ahead filled); no estimate is shown until the rate is
// steady, and from then on it is near the truth and does not jump up.
TEST(ProgressText, EstimateWaitsUntilTheRateIsSteadyThenFollowsItWithoutJumping) {
  struct Case {
    const char* name;
    uint64_t bytesTotal;
    int slowTicks;          // quarter seconds at a twentieth of the speed
    int burstTick;          // one reading at twice the speed
    int firstEstimateTick;  // when a steady estimate may first be shown
  };
  constexpr uint64_t kPerTick = 1'000'000;  // 4 MB/s
  const Case cases[] = {
      // A long run: a few seconds of data before the first estimate.
      {"long run, slow start", 1'000'000'000, 4, 20, 12},
      {"long run", 1'000'000'000, 0, 20, 12},
      // A short run: a few percent of the bytes come within a second.
      {"short run", 40'000'000, 0, 8, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressDescriber describer;
    ProgressSnapshot s;
    s.phase = CommandPhase::Digesting;
    s.filesTotal = c.bytesTotal / kPerTick;
    s.bytesTotal = c.bytesTotal;
    const auto start = ProgressDescriber::Clock::now();
    int previous = -1;
    for (int tick = 0; tick <= 30 && s.bytesDone < s.bytesTotal; ++tick) {
      const uint64_t step =
          tick < c.slowTicks ? kPerTick / 20 : (tick == c.burstTick ? 2 : 1) * kPerTick;
      s.bytesDone = std::min(s.bytesTotal, s.bytesDone + step);
      s.filesDone = s.bytesDone / kPerTick;
      const ProgressText text =
          describer.Describe(s, start + std::chrono::milliseconds(250 * tick));
      EXPECT_EQ(text.phase, "Digesting");
      if (tick < c.firstEstimateTick) {
        EXPECT_EQ(text.remaining, "") << "no estimate yet at tick " << tick;
        continue;
      }
      ASSERT_FALSE(text.remaining.empty()) << tick;
      const double left = static_cast<double>(s.bytesTotal - s.bytesDone) / 4e6;
      const int shown = ShownSeconds(text.remaining);
      // Within a fifth of the true value, and never up by more than a second
      // (or a hundredth of a long wait) from one redraw to the next although
      // the rate jumped once.
      EXPECT_NEAR(shown, left, left * 0.2 + 1) << tick;
      if (previous >= 0) {
        EXPECT_LE(shown, previous + 1 + previous / 100) << tick;
      }
      previous = shown;
    }
    EXPECT_GE(previous, 0) << "an estimate was shown";
  }
}

// What the cache spared shows with the counts, and counts as done; a run
// that cannot use it for some reason says so.
TEST(ProgressText, SaysHowTheFilesWereSettledWhenTheCacheSparedReads) {
  ProgressSnapshot s;
  s.phase = CommandPhase::Digesting;
  s.filesTotal = 10;
  s.filesDone = 6;
  s.bytesTotal = 1000;
  s.bytesDone = 100;
  s.filesReadInFull = 6;
  const auto now = ProgressDescriber::Clock::now();
  EXPECT_EQ(ProgressDescriber().Describe(s, now).detail.find("read in full"), std::string::npos)
      << "nothing to say while every file is read";

  s.filesReadInFull = 1;
  s.filesPassedOver = 3;
  s.filesFromCache = 2;
  s.bytesLeftUnread = 700;
  const ProgressText text = ProgressDescriber().Describe(s, now);
  EXPECT_NE(text.detail.find("1 read in full, 3 passed by size or first bytes, 2 from the cache"),
            std::string::npos)
      << text.detail;
  EXPECT_EQ(text.percent, 80);

  s.readingNote = "line 3 of the hash list is not a digest";
  EXPECT_NE(ProgressDescriber().Describe(s, now).detail.find(
                "every file read in full (line 3 of the hash list is not a digest)"),
            std::string::npos);
}

}  // namespace
}  // namespace morvalin
