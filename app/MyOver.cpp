/*
 * Shows a notice in the application's own untitled-icon box over the active window, and forwards
 * integer-to-text conversion to the shared routine.
 */
#include "app/MyOver.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "commands/texts.h"

void ShowNotice(const std::string& Text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(morvalin::kAppTitle),
                  QString::fromStdString(Text), QMessageBox::Ok, QApplication::activeWindow());
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);  // Esc and the close box dismiss it too
  // Application-modal, so no program window takes input until it closes.
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

std::string IntToText(int32_t Value) { return morvalin::IntToText(Value); }
