// The modal boxes the main window opens, behind one interface so that tests
// can answer them without a user.
#pragma once

#include <optional>
#include <string>

class QWidget;

namespace morvalin::app {

class BackgroundCommand;

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // The directory chooser; nothing when the user cancels.
  virtual std::optional<std::string> ChooseFolder(const std::string& startFolder) = 0;
  // The notice box; returns when it has been dismissed.
  virtual void ShowNotice(const std::string& text) = 0;
  // The warning box after a notice; returns when it has been dismissed.
  virtual void ShowWarning(const std::string& text) = 0;
  // The error box, with its text already in final form.
  virtual void ShowError(const std::string& text) = 0;
  // The progress of `command`, running on its worker, over `owner`; returns
  // once the command has ended.
  virtual void ShowProgress(QWidget& owner, BackgroundCommand& command) = 0;
};

// The real boxes, shown modally to the user.
class ModalDialogs final : public Dialogs {
 public:
  std::optional<std::string> ChooseFolder(const std::string& startFolder) override;
  void ShowNotice(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  void ShowError(const std::string& text) override;
  // A command that ends within a moment shows no window, so none flashes up.
  void ShowProgress(QWidget& owner, BackgroundCommand& command) override;
};

}  // namespace morvalin::app
