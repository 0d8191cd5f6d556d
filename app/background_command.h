// A command of the main window run on a worker thread, so that the window
// keeps repainting and can show the command's progress meanwhile.
#pragma once

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/front_end.h"

class QLabel;
class QWidget;

namespace morvalin::app {

class Dialogs;

class BackgroundCommand final : public QObject {
  Q_OBJECT

 public:
  using Command = std::function<void(FrontEnd&)>;

  // Starts `command` on a worker thread. Its notices and status texts are
  // kept for Finish, as only the GUI thread may show them.
  explicit BackgroundCommand(Command command);
  // Cancels a command that is still running and waits for it.
  ~BackgroundCommand() override;
  BackgroundCommand(const BackgroundCommand&) = delete;
  BackgroundCommand& operator=(const BackgroundCommand&) = delete;

  ProgressSnapshot Progress() { return frontEnd_.Monitor().Snapshot(); }
  // Asks the command to stop at its next read. A command that has not yet
  // begun stops before it does anything.
  void RequestCancel() { frontEnd_.Monitor().RequestCancel(); }
  bool Ended() const;
  // Waits up to `timeout` for the command to end; true once it has.
  bool WaitFor(std::chrono::milliseconds timeout);
  // Waits for the command, then gives `ui`, in their order, the status texts,
  // notices and warnings the command showed, and rethrows what escaped it. Call on
  // the GUI thread.
  void Finish(FrontEnd& ui);

 signals:
  // Delivered on the thread that created this object once the command ended.
  void ended();

 private:
  struct Shown {
    enum class Kind { Status, Notice, Warning } kind;
    std::string text;
  };

  // The front end the command sees on the worker.
  class WorkerFrontEnd final : public FrontEnd {
   public:
    explicit WorkerFrontEnd(BackgroundCommand& owner) : owner_(owner) {}
    void ShowNotice(const std::string& text) override {
      owner_.shown_.push_back({Shown::Kind::Notice, text});
    }
    void ShowWarning(const std::string& text) override {
      owner_.shown_.push_back({Shown::Kind::Warning, text});
    }
    void SetStatusText(const std::string& text) override {
      owner_.shown_.push_back({Shown::Kind::Status, text});
    }

   private:
    BackgroundCommand& owner_;
  };

  void Work();

  const Command command_;
  WorkerFrontEnd frontEnd_{*this};
  // Written by the worker only, read after it has been joined.
  std::vector<Shown> shown_;
  std::exception_ptr error_;

  mutable std::mutex mutex_;
  std::condition_variable endedChanged_;
  bool ended_ = false;
  std::thread thread_;  // last: starts once everything above exists
};

// A command of the main window, given the folder the user chose.
using FolderCommand = std::function<void(FrontEnd&, const std::string& folder)>;

// Runs `command` for the main window: asks for the folder here on the GUI
// thread, starting at `chooserStart` (a cancelled choice runs nothing); runs
// the command on that folder on a worker under the progress window over
// `owner`; then shows here the status text (in `statusLabel`) and notices it
// gave and rethrows what escaped it.
void RunCommandInBackground(Dialogs& dialogs, QWidget& owner, QLabel& statusLabel,
                            const std::string& chooserStart, const FolderCommand& command);

}  // namespace morvalin::app
