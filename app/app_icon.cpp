#include "app/app_icon.h"

#include <QString>

// The resource file lives in this static library, so its registration must be
// pulled in explicitly (Q_INIT_RESOURCE cannot be used inside a namespace).
static void LoadIconResources() { Q_INIT_RESOURCE(morvalin); }

namespace morvalin::app {

QIcon AppIcon() {
  LoadIconResources();
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 72, 128}) {
    icon.addFile(QStringLiteral(":/icons/morvalin-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

}  // namespace morvalin::app
