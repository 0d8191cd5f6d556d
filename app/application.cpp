#include "app/application.h"

#include <QApplication>

#include "app/app_icon.h"
#include "commands/texts.h"

namespace morvalin::app {

void PrepareApplication() {
  QApplication::setApplicationName(QString::fromUtf8(kAppTitle));
  // No display name: on X11 and Wayland Qt would append it to every title
  // that is not the name itself ("Select Directory — Morvalin"), and each
  // window and box shows its own title as designed.
  QApplication::setDesktopFileName(QStringLiteral("morvalin"));
  QApplication::setWindowIcon(AppIcon());
}

}  // namespace morvalin::app
