// Program entry: the application object, the main window, the event loop.

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <optional>

#include "app/Unit1.h"
#include "app/application.h"
#include "app/window_start.h"

int main(int argc, char** argv) {
  // Answered before Qt looks for a display, so they work in any terminal.
  if (const std::optional<int> answered = morvalin::app::AnswerInformationRequest(argc, argv))
    return *answered;
  if (!morvalin::app::DisplayNamed(argc, argv)) return morvalin::app::kExitNoDisplay;
  // QApplication consumes Qt's own options (-platform and the like); the
  // program itself reads no other arguments.
  std::optional<QApplication> application;
  {
    const morvalin::app::PlatformStartGuard guard(argc, argv);
    application.emplace(argc, argv);
  }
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
