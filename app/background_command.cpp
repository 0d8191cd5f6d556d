#include "app/background_command.h"

#include <QMetaObject>
#include <optional>

#include "app/dialogs.h"
#include "app/window_front_end.h"

namespace morvalin::app {

BackgroundCommand::BackgroundCommand(Command command)
    : command_(std::move(command)), thread_([this] { Work(); }) {}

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
                            const std::string& chooserStart, const FolderCommand& command) {
  const std::optional<std::string> folder = dialogs.ChooseFolder(chooserStart);
  if (!folder) return;
  WindowFrontEnd window(dialogs, statusLabel);
  BackgroundCommand background([&](FrontEnd& ui) { command(ui, *folder); });
  dialogs.ShowProgress(owner, background);
  background.Finish(window);
}

}  // namespace morvalin::app
