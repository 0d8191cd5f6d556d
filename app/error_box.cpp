#include "app/error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <exception>
#include <new>

#include "commands/texts.h"
#include "platform/errors.h"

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
    try {
      throw;
    } catch (const ECancelled& e) {
      // The user stopped the command; there is nothing to report unless it
      // had already changed something.
      if (e.HasNote()) dialogs.ShowError(ErrorBoxText(e.what()));
    } catch (const std::bad_alloc&) {
      dialogs.ShowError(ErrorBoxText(EOutOfMemory::kText));
    } catch (const std::exception& e) {
      dialogs.ShowError(ErrorBoxText(e.what()));
    } catch (...) {
      dialogs.ShowError(ErrorBoxText("Unknown error"));
    }
  } catch (...) {
    // Showing the box itself failed (out of memory); the event loop must
    // still go on, so there is nothing left to do.
  }
}

}  // namespace morvalin::app
