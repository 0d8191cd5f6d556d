// Answers the window's boxes without a user and records what they were asked.
#pragma once

#include <QApplication>
#include <QLabel>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/progress_dialog.h"

namespace morvalin::app::testing {

// True while a progress window is on screen.
inline bool ProgressWindowOpen() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<ProgressDialog*>(widget) && widget->isVisible()) return true;
  }
  return false;
}

class FakeDialogs final : public Dialogs {
 public:
  // What the chooser returns; nothing means the user cancels.
  std::optional<std::string> folderToChoose;

  std::vector<std::string> chooserStarts;
  std::vector<std::string> notices;
  std::vector<std::string> warnings;
  // How many notices had come before each warning.
  std::vector<size_t> warningAfterNotices;
  std::vector<std::string> errors;
  int progressWindows = 0;
  // Notices, warnings and errors that came up while a progress window was still open.
  int boxesOverProgress = 0;
  // When set, its text as each notice came up.
  const QLabel* watchedLabel = nullptr;
  std::vector<std::string> labelAtNotices;

  std::optional<std::string> ChooseFolder(const std::string& startFolder) override {
    chooserStarts.push_back(startFolder);
    return folderToChoose;
  }
  void ShowNotice(const std::string& text) override {
    if (ProgressWindowOpen()) ++boxesOverProgress;
    if (watchedLabel) labelAtNotices.push_back(watchedLabel->text().toStdString());
    notices.push_back(text);
  }
  void ShowWarning(const std::string& text) override {
    if (ProgressWindowOpen()) ++boxesOverProgress;
    warnings.push_back(text);
    warningAfterNotices.push_back(notices.size());
  }
  void ShowError(const std::string& text) override {
    if (ProgressWindowOpen()) ++boxesOverProgress;
    errors.push_back(text);
  }
  // The real progress window, shown at once however short the command, so
  // every command of a test runs under it; tests drive it with timers.
  void ShowProgress(QWidget& owner, BackgroundCommand& command) override {
    ++progressWindows;
    ProgressDialog dialog(owner, command);
    dialog.Run();
  }
};

}  // namespace morvalin::app::testing
