// The main window as the front end a command talks to.
#pragma once

#include <string>

#include "app/dialogs.h"
#include "commands/front_end.h"

class QLabel;

namespace morvalin::app {

// Replaces the label's text and resizes the label to fit it.
void ShowStatusText(QLabel& label, const std::string& text);

class WindowFrontEnd final : public FrontEnd {
 public:
  WindowFrontEnd(Dialogs& dialogs, QLabel& statusLabel)
      : dialogs_(dialogs), statusLabel_(statusLabel) {}

  void ShowNotice(const std::string& text) override { dialogs_.ShowNotice(text); }
  void ShowWarning(const std::string& text) override { dialogs_.ShowWarning(text); }
  void SetStatusText(const std::string& text) override { ShowStatusText(statusLabel_, text); }

 private:
  Dialogs& dialogs_;
  QLabel& statusLabel_;
};

}  // namespace morvalin::app
