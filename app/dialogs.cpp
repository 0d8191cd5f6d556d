#include "app/dialogs.h"

#include <chrono>

#include "app/MyOver.h"
#include "app/background_command.h"
#include "app/error_box.h"
#include "app/folder_chooser.h"
#include "app/progress_dialog.h"

namespace morvalin::app {

std::optional<std::string> ModalDialogs::ChooseFolder(const std::string& startFolder) {
  return ChooseExistingFolder(startFolder);
}

void ModalDialogs::ShowNotice(const std::string& text) { ::ShowNotice(text); }

void ModalDialogs::ShowWarning(const std::string& text) { ShowWarningBox(text); }

void ModalDialogs::ShowError(const std::string& text) { ShowErrorBox(text); }

void ModalDialogs::ShowProgress(QWidget& owner, BackgroundCommand& command) {
  // Meanwhile the window neither repaints nor takes input, as short a time
  // as a click takes to handle.
  constexpr std::chrono::milliseconds kQuietStart{250};
  if (command.WaitFor(kQuietStart)) return;
  ProgressDialog dialog(owner, command);
  dialog.Run();
}

}  // namespace morvalin::app
