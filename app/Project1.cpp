// Program entry: the application object, the main window, the event loop.

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include "app/Unit1.h"
#include "app/application.h"

int main(int argc, char** argv) {
  // QApplication consumes Qt's own options (-platform and the like); the
  // program itself reads no arguments.
  QApplication application(argc, argv);
  morvalin::app::PrepareApplication();

  TForm1 form;
  Form1 = &form;
  if (const QScreen* screen = form.screen()) {
    form.move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form.size(), screen->geometry())
                  .topLeft());
  }
  form.show();
  const int result = QApplication::exec();
  Form1 = nullptr;
  AppPath.clear();
  return result;
}
