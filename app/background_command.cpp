#include "app/background_command.h"

#include <QMetaObject>

#include "app/dialogs.h"
#include "app/window_front_end.h"

namespace morvalin::app {

BackgroundCommand::BackgroundCommand(std::string folder, Command command)
    : folder_(std::move(folder)), command_(std::move(command)), thread_([this] { Work(); }) {}

BackgroundCommand::~BackgroundCommand() {
  if (thread_.joinable()) {
    RequestCancel();
    thread_.join();
  }
}

void BackgroundCommand::Work() {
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
  // Queued to this object's thread; dropped if the object is gone by then,
  // which cannot be before the join in the destructor.
  QMetaObject::invokeMethod(
      this, [this] { emit ended(); }, Qt::QueuedConnection);
}

std::optional<std::string> BackgroundCommand::WorkerFrontEnd::ChooseFolder(
    const std::string& /*startFolder*/) {
  // The command resets its monitor before it asks for the folder, which
  // would wipe a cancel requested earlier; from here on a cancel sticks.
  std::lock_guard lock(owner_.mutex_);
  owner_.started_ = true;
  if (owner_.cancelRequested_) return std::nullopt;
  return owner_.folder_;
}

void BackgroundCommand::RequestCancel() {
  std::lock_guard lock(mutex_);
  cancelRequested_ = true;
  if (started_) frontEnd_.Monitor().RequestCancel();
}

bool BackgroundCommand::Ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

bool BackgroundCommand::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return endedChanged_.wait_for(lock, timeout, [this] { return ended_; });
}

void BackgroundCommand::Finish(FrontEnd& ui) {
  if (thread_.joinable()) thread_.join();
  for (const Shown& shown : shown_) {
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

void RunCommandInBackground(Dialogs& dialogs, QWidget& owner, QLabel& statusLabel,
                            const std::string& appPath, BackgroundCommand::Command command) {
  WindowFrontEnd window(dialogs, statusLabel);
  const std::optional<std::string> folder = window.ChooseFolder(appPath);
  if (!folder) return;
  BackgroundCommand background(*folder, std::move(command));
  dialogs.ShowProgress(owner, background);
  background.Finish(window);
}

}  // namespace morvalin::app
