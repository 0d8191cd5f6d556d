// What the program tells Qt about itself before it opens a window.
#pragma once

namespace morvalin::app {

// The program's name, desktop entry and icon. Call once, after the
// QApplication exists.
void PrepareApplication();

}  // namespace morvalin::app
