// The progress line in a terminal: it fits the terminal's width, shortening
// the least useful parts first, follows a resize, never wraps and leaves no
// line behind. Drawn into a pseudo-terminal of 80 columns whose output a
// small screen model replays.
#include "cli/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace morvalin::cli {
namespace {

using namespace std::chrono_literals;

// What a terminal of `columns` shows after the progress line's output: it
// wraps a character written past the last column to the next row, as
// terminals do.
class Screen {
 public:
  explicit Screen(size_t columns) : columns_(columns), rows_(1) {}

  void Resize(size_t columns) { columns_ = columns; }

  void Play(const std::string& output) {
    for (size_t i = 0; i < output.size(); ++i) {
      const char c = output[i];
      if (c == '\r') {
        column_ = 0;
      } else if (c == '\n') {
        NextRow();
      } else if (c == '\x1b' && output.compare(i, 3, "\x1b[K") == 0) {
        if (column_ < rows_[row_].size()) rows_[row_].resize(column_);
        i += 2;
      } else {
        if (column_ >= columns_) {
          ++wraps_;
          NextRow();
        }
        std::string& row = rows_[row_];
        if (row.size() <= column_) row.resize(column_ + 1, ' ');
        row[column_++] = c;
        longest_ = std::max(longest_, row.size());
      }
    }
  }

  int Wraps() const { return wraps_; }
  size_t Longest() const { return longest_; }
  const std::string& CurrentRow() const { return rows_[row_]; }
  // Rows that still show something.
  int RowsInUse() const {
    int used = 0;
    for (const std::string& row : rows_) used += row.find_first_not_of(' ') != std::string::npos;
    return used;
  }

 private:
  void NextRow() {
    ++row_;
    column_ = 0;
    if (rows_.size() <= row_) rows_.emplace_back();
  }

  size_t columns_;
  std::vector<std::string> rows_;
  size_t row_ = 0, column_ = 0;
  size_t longest_ = 0;
  int wraps_ = 0;
};

class PseudoTerminal {
 public:
  explicit PseudoTerminal(unsigned short columns) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    fcntl(master_, F_SETFL, O_NONBLOCK);
    savedStderr_ = dup(STDERR_FILENO);
    dup2(slave_, STDERR_FILENO);
  }
  ~PseudoTerminal() {
    if (savedStderr_ >= 0) {
      dup2(savedStderr_, STDERR_FILENO);
      close(savedStderr_);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool Opened() const { return master_ >= 0; }

  void Resize(unsigned short columns) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // Everything written to the terminal since the last call.
  std::string Drain() {
    std::string output;
    char buffer[4096];
    ssize_t got;
    while ((got = read(master_, buffer, sizeof buffer)) > 0) output.append(buffer, got);
    return output;
  }

 private:
  int master_ = -1, slave_ = -1, savedStderr_ = -1;
};

TEST(ProgressLineTest, FitsAnEightyColumnTerminalAndAResizeWithoutWrappingOrLeavingLines) {
  PseudoTerminal terminal(80);
  if (!terminal.Opened()) GTEST_SKIP() << "no pseudo-terminal to draw into";
  // Five-digit counts, gigabytes and a rate: the full line is 81 characters.
  CommandMonitor monitor;
  monitor.StartDigesting(12000, 12'600'000'000);
  for (int i = 0; i < 11967; ++i) monitor.FileDone();
  monitor.BytesRead(8'000'000'000);
  std::atomic<bool> feeding = true;
  std::thread feeder([&] {
    while (feeding) {
      monitor.BytesRead(20'000'000);  // 2 GB/s
      std::this_thread::sleep_for(10ms);
    }
  });

  ProgressLine line;
  line.Start(monitor);
  std::this_thread::sleep_for(1300ms);
  Screen wide(80);
  wide.Play(terminal.Drain());
  const std::string lastWide = wide.CurrentRow();
  terminal.Resize(40);
  std::this_thread::sleep_for(700ms);
  const std::string narrowOutput = terminal.Drain();
  line.Stop();
  const std::string closing = terminal.Drain();
  feeding = false;
  feeder.join();

  EXPECT_EQ(wide.Wraps(), 0);
  EXPECT_LE(wide.Longest(), 79u);
  EXPECT_EQ(wide.RowsInUse(), 1) << "each redraw replaces the last";
  EXPECT_EQ(lastWide.rfind("Digesting: 11967 of 12000 textures, ", 0), 0u) << lastWide;
  EXPECT_NE(lastWide.find(" left"), std::string::npos) << "the time left stays: " << lastWide;
  EXPECT_EQ(lastWide.find("/s"), std::string::npos) << "the rate goes first: " << lastWide;

  // The terminal keeps what is on it; only what comes after the resize has
  // the new width to keep to.
  Screen narrow(40);
  narrow.Play(narrowOutput);
  EXPECT_EQ(narrow.Wraps(), 0);
  EXPECT_LE(narrow.Longest(), 39u);
  EXPECT_EQ(narrow.CurrentRow().rfind("Digesting: 11967/12000", 0), 0u) << narrow.CurrentRow();

  narrow.Play(closing);
  EXPECT_EQ(narrow.RowsInUse(), 0) << "the line is gone once the command ends";
}

TEST(ProgressLineTest, ShortensTheLeastUsefulPartsFirst) {
  ProgressText text;
  text.phase = "Digesting";
  text.detail = "11967 of 12000 textures, 12.6 GB of 12.6 GB, 402 MB/s";
  text.remaining = "about 0:00 left";
  text.shorterLines = {"Digesting: 11967 of 12000 textures, 12.6 GB of 12.6 GB, about 0:00 left",
                       "Digesting: 11967/12000, 0:00 left", "99%"};
  struct Case {
    size_t columns;
    std::string expected;
  };
  const Case cases[] = {
      {0, "Digesting: 11967 of 12000 textures, 12.6 GB of 12.6 GB, about 0:00 left"},
      {200, "Digesting: 11967 of 12000 textures, 12.6 GB of 12.6 GB, 402 MB/s, about 0:00 left"},
      {82, "Digesting: 11967 of 12000 textures, 12.6 GB of 12.6 GB, 402 MB/s, about 0:00 left"},
      {81, "Digesting: 11967 of 12000 textures, 12.6 GB of 12.6 GB, about 0:00 left"},
      {40, "Digesting: 11967/12000, 0:00 left"},
      {4, "99%"},
      {3, "99"},
      {1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitToColumns(text, c.columns), c.expected) << c.columns << " columns";
  }
}

}  // namespace
}  // namespace morvalin::cli
