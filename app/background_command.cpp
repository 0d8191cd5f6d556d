#include "app/background_command.h"

#include <QMetaObject>
#include <optional>

#include "app/dialogs.h"
#include "app/window_front_end.h"

namespace morvalin::app {

BackgroundCommand::BackgroundCommand(Command command)
    : worker_(std::move(command), [this] {
        // Queued to this object's thread; dropped if the object is gone by
        // then, which cannot be before the worker's join in the destructor.
        QMetaObject::invokeMethod(
            this, [this] { emit ended(); }, Qt::QueuedConnection);
      }) {}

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
