// Running part of a cache test in a process of its own: a second instance
// of the program, or a process that may change its mounts.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace morvalin::testing {

// Runs `body` in a forked child and gives what it returned (an exception's
// message prefixed "exception: "), or nothing when the child died.
std::optional<std::string> RunInChild(const std::function<std::string()>& body);

// A child that runs `body` while the test goes on: `body` gets a function
// that tells the test it is ready and waits until the test lets it end.
class ChildHolding {
 public:
  using Body = std::function<std::string(const std::function<void()>& readyThenWait)>;
  explicit ChildHolding(const Body& body);
  ~ChildHolding();
  ChildHolding(const ChildHolding&) = delete;
  ChildHolding& operator=(const ChildHolding&) = delete;

  // Waits until the child said it is ready; false when it ended first.
  bool WaitReady();
  // Lets the child end and gives what `body` returned.
  std::string Finish();

 private:
  int pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
};

}  // namespace morvalin::testing
