/*
 * Forks a shell for a command line in its own process group and polls it until it exits or a
 * deadline passes. The whole group is killed when it overruns, or when the object goes out of
 * scope before the child was reaped. The ended_ flag keeps the child from being reaped twice, and
 * rawStatus_ holds what waitpid last reported.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace morvalin::testing {

ChildProcess::ChildProcess(const std::string& commandLine) : commandLine_(commandLine) {
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    const int empty = open("/dev/null", O_RDONLY);
    if (empty >= 0) dup2(empty, STDIN_FILENO);
    execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid_ < 0) {
    ADD_FAILURE() << "cannot start: " << commandLine;
    ended_ = true;
    return;
  }
  // Also here, so the group exists before anyone signals it.
  setpgid(pid_, pid_);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !ended_) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, &rawStatus_, 0);
  }
}

bool ChildProcess::Running() {
  if (ended_) return false;
  const pid_t reaped = waitpid(pid_, &rawStatus_, WNOHANG);
  // A waitpid error, such as a child that was already reaped, also counts as ended, so Wait cannot
  // loop forever.
  if (reaped == pid_ || reaped < 0) ended_ = true;
  return !ended_;
}

int ChildProcess::Wait(std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (Running()) {
    if (std::chrono::steady_clock::now() >= end) {
      ADD_FAILURE() << "still running after " << deadline.count()
                    << " ms, killed: " << commandLine_;
      kill(-pid_, SIGKILL);
      waitpid(pid_, &rawStatus_, 0);
      ended_ = true;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The pid_ > 0 test excludes a failed fork, whose untouched zero status would otherwise read as
  // exit 0.
  return pid_ > 0 && WIFEXITED(rawStatus_) ? WEXITSTATUS(rawStatus_) : -1;
}

int RunShellCommand(const std::string& commandLine, std::chrono::milliseconds deadline) {
  ChildProcess child(commandLine);
  return child.Wait(deadline);
}

}  // namespace morvalin::testing
