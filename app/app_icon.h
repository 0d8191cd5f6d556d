// The program icon, built from the images compiled into the program.
#pragma once

#include <QIcon>

namespace morvalin::app {

// The six square images (16 to 128 pixels) as one icon.
QIcon AppIcon();

}  // namespace morvalin::app
