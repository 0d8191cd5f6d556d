// Drives a test from whatever event loop runs on the GUI thread (a modal
// window's included): calls a step every few milliseconds until it says it
// is done, and gives up with a failure after a while.
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

namespace morvalin::app::testing {

class Ticker {
 public:
  // `step` returns true once the test needs it no more. `onTimeout` runs
  // once if that takes too long; it must unblock whatever the test waits in.
  Ticker(std::function<bool()> step, std::function<void()> onTimeout) : step_(std::move(step)) {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this, onTimeout = std::move(onTimeout)] {
      ++ticks_;
      if (step_()) {
        timer_.stop();
      } else if (clock_.elapsed() > kTimeoutMilliseconds) {
        timer_.stop();
        ADD_FAILURE() << "the test's condition did not come about in time";
        onTimeout();
      }
    });
    timer_.start(5);
  }

  int Ticks() const { return ticks_; }
  bool Done() const { return !timer_.isActive(); }

 private:
  static constexpr qint64 kTimeoutMilliseconds = 30'000;
  std::function<bool()> step_;
  QTimer timer_;
  QElapsedTimer clock_;
  int ticks_ = 0;
};

}  // namespace morvalin::app::testing
