#include "app/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <exception>

#include "commands/escaped_error.h"
#include "commands/texts.h"

namespace morvalin::app {

namespace {

void ShowBox(QMessageBox::Icon icon, const std::string& text) {
  QMessageBox box(icon, QString::fromUtf8(kAppTitle), QString::fromStdString(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace

void ShowErrorBox(const std::string& text) { ShowBox(QMessageBox::Critical, text); }

void ShowWarningBox(const std::string& text) { ShowBox(QMessageBox::Warning, text); }

void HandleException(Dialogs& dialogs) noexcept {
  try {
    const EscapedError error = DescribeEscapedError(std::current_exception());
    if (error.text.empty()) return;
    // A cancel is the user's own act, no failure: what it leaves to know
    // (files already in the trash) comes as a warning.
    if (error.cancelled) {
      dialogs.ShowWarning(error.text);
    } else {
      dialogs.ShowError(error.text);
    }
  } catch (...) {
    // Showing the box itself failed (out of memory); the event loop must
    // still go on, so there is nothing left to do.
  }
}

}  // namespace morvalin::app
