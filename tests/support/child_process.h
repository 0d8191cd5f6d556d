// A program a test starts and waits for, never longer than a deadline: a
// child that hangs or dies early fails the test instead of holding it until
// the test runner's timeout.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace morvalin::testing {

inline constexpr std::chrono::seconds kChildDeadline{120};

class ChildProcess {
 public:
  // Starts `commandLine` under /bin/sh, in a process group of its own, with
  // an empty standard input. Write "exec program ..." to make the child the
  // program itself (for signals sent to Pid()).
  explicit ChildProcess(const std::string& commandLine);
  // Kills what is still running, with its group, and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // True while the child has not ended (reaping it once it has).
  bool Running();
  // Waits until the child ends or `deadline` passes; then kills it with its
  // group and fails the test. The exit status, -1 for a child that did not
  // exit normally (a signal, the deadline).
  int Wait(std::chrono::milliseconds deadline = kChildDeadline);

 private:
  std::string commandLine_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int rawStatus_ = 0;
};

// Runs `commandLine` to its end as above; the exit status.
int RunShellCommand(const std::string& commandLine,
                    std::chrono::milliseconds deadline = kChildDeadline);

}  // namespace morvalin::testing
