// A command of the main window run on a worker thread, so that the window
// keeps repainting and can show the command's progress meanwhile: the
// toolkit-free worker with Qt's signal for its end.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <string>

#include "commands/command_worker.h"

class QLabel;
class QWidget;

namespace morvalin::app {

class Dialogs;

class BackgroundCommand final : public QObject {
  Q_OBJECT

 public:
  using Command = CommandWorker::Command;

  // Starts `command` on a worker thread. Its notices and status texts are
  // kept for Finish, as only the GUI thread may show them.
  explicit BackgroundCommand(Command command);
  // Cancels a command that is still running and waits for it.
  ~BackgroundCommand() override = default;
  BackgroundCommand(const BackgroundCommand&) = delete;
  BackgroundCommand& operator=(const BackgroundCommand&) = delete;

  ProgressSnapshot Progress() { return worker_.Monitor().Snapshot(); }
  // Asks the command to stop at its next read. A command that has not yet
  // begun stops before it does anything.
  void RequestCancel() { worker_.RequestCancel(); }
  bool Ended() const { return worker_.Ended(); }
  // Waits up to `timeout` for the command to end; true once it has.
  bool WaitFor(std::chrono::milliseconds timeout) { return worker_.WaitFor(timeout); }
  // Waits for the command, then gives `ui`, in their order, the status texts,
  // notices and warnings the command showed, and rethrows what escaped it. Call on
  // the GUI thread.
  void Finish(FrontEnd& ui) { worker_.Finish(ui); }

 signals:
  // Delivered on the thread that created this object once the command ended.
  void ended();

 private:
  CommandWorker worker_;  // last: its thread starts once this object exists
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
