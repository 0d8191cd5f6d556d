/*
 * Runs a command on its own thread against a front end that only records what it is shown. Finish
 * then replays those records, and any exception that escaped, on the caller's thread. ended_,
 * guarded by mutex_, lets Ended and WaitFor see the end before the join.
 */
#include "commands/command_worker.h"

namespace morvalin {

CommandWorker::CommandWorker(Command command, std::function<void()> onEnded)
    : command_(std::move(command)), onEnded_(std::move(onEnded)), thread_([this] { Work(); }) {}

CommandWorker::~CommandWorker() {
  // Cancelling first lets a running command stop at its next read instead of the join waiting for
  // it to finish.
  if (thread_.joinable()) {
    RequestCancel();
    thread_.join();
  }
}

void CommandWorker::Work() {
  try {
    command_(frontEnd_);
  } catch (...) {
    error_ = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  endedChanged_.notify_all();
  // This runs after ended_ is set and waiters are notified, so a woken window thread already sees
  // Ended true.
  if (onEnded_) onEnded_();
}

bool CommandWorker::Ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool CommandWorker::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return endedChanged_.wait_for(lock, timeout, [this] { return ended_; });
}

void CommandWorker::Finish(FrontEnd& ui) {
  if (thread_.joinable()) thread_.join();
  for (const Shown& shown : frontEnd_.shown) {
    switch (shown.kind) {
      case Shown::Kind::Status:
        ui.SetStatusText(shown.text);
        break;
      case Shown::Kind::Notice:
        ui.ShowNotice(shown.text);
        break;
      case Shown::Kind::Warning:
        ui.ShowWarning(shown.text);
        break;
    }
  }
  if (error_) std::rethrow_exception(error_);
}

}  // namespace morvalin
