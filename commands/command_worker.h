// A command of a window run on a worker thread, so that the window keeps
// repainting and can show the command's progress meanwhile. Both windows
// (Qt and Windows) run their commands through it; only how the window's
// thread is woken and how it waits stays with each toolkit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/front_end.h"

namespace morvalin {

class CommandWorker {
 public:
  using Command = std::function<void(FrontEnd&)>;

  // Starts `command` on a worker thread. What it shows (status texts,
  // notices, warnings) is kept for Finish, as only the window's thread may
  // show it. `onEnded` runs on the worker once the command has ended, to
  // wake the window's thread.
  CommandWorker(Command command, std::function<void()> onEnded);
  // Cancels a command that is still running and waits for it.
  ~CommandWorker();
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;

  CommandMonitor& Monitor() { return frontEnd_.Monitor(); }
  // Asks the command to stop at its next read; one that has not begun stops
  // before it does anything.
  void RequestCancel() { frontEnd_.Monitor().RequestCancel(); }
  bool Ended() const;
  // Waits up to `timeout` for the command to end; true once it has.
  bool WaitFor(std::chrono::milliseconds timeout);
  // Waits for the command, then gives `ui`, in their order, the status
  // texts, notices and warnings the command showed, and rethrows what
  // escaped it. Call on the window's thread.
  void Finish(FrontEnd& ui);

 private:
  struct Shown {
    enum class Kind { Status, Notice, Warning } kind;
    std::string text;
  };

  // The front end the command sees on the worker: it only keeps.
  class KeepingFrontEnd final : public FrontEnd {
   public:
    void ShowNotice(const std::string& text) override {
      shown.push_back({Shown::Kind::Notice, text});
    }
    void ShowWarning(const std::string& text) override {
      shown.push_back({Shown::Kind::Warning, text});
    }
    void SetStatusText(const std::string& text) override {
      shown.push_back({Shown::Kind::Status, text});
    }
    // Written by the worker only, read after it has been joined.
    std::vector<Shown> shown;
  };

  void Work();

  const Command command_;
  const std::function<void()> onEnded_;
  KeepingFrontEnd frontEnd_;
  std::exception_ptr error_;  // as `shown`

  mutable std::mutex mutex_;
  std::condition_variable endedChanged_;
  bool ended_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

}  // namespace morvalin
