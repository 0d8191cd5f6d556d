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

TEST(ProgressText, EstimateFollowsSteadyRateWithoutJumping) {
  ProgressDescriber describer;
  ProgressSnapshot s;
  s.phase = CommandPhase::Digesting;
  s.filesTotal = 100;
  s.bytesTotal = 100'000'000;
  const auto start = ProgressDescriber::Clock::now();
  double previous = -1;
  // 1 MB per 0.25 s = 4 MB/s, with one burst at twice the speed.
  for (int tick = 0; tick <= 40; ++tick) {
    s.bytesDone += tick == 20 ? 2'000'000 : 1'000'000;
    s.filesDone = s.bytesDone / 1'000'000;
    const ProgressText text = describer.Describe(s, start + std::chrono::milliseconds(250 * tick));
    EXPECT_EQ(text.phase, "Digesting");
    if (tick < 2) continue;
    ASSERT_FALSE(text.remaining.empty()) << tick;
    const double left = static_cast<double>(s.bytesTotal - s.bytesDone) / 4e6;
    int minutes = 0, seconds = 0;
    ASSERT_EQ(std::sscanf(text.remaining.c_str(), "about %d:%d left", &minutes, &seconds), 2);
    const double shown = minutes * 60 + seconds;
    // Within a fifth of the true value, and never up by more than a second
    // from one redraw to the next although the rate jumped once.
    EXPECT_NEAR(shown, left, left * 0.2 + 1) << tick;
    if (previous >= 0) {
      EXPECT_LE(shown, previous + 1) << tick;
    }
    previous = shown;
  }
}

}  // namespace
}  // namespace morvalin
