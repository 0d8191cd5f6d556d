// The window's font and the scaling of designed pixel sizes: the design is
// for 96 pixels per inch, and the program scales it to the screen's setting.
#pragma once

#include <windows.h>

namespace morvalin::win32app {

// Pixels per inch of the screen that `window` is on.
int ScreenDpi(HWND window);
// `designPixels` at the screen's setting.
int Scaled(HWND window, int designPixels);
// "Tahoma", 8 points (height -11 at 96 pixels per inch), no style,
// DEFAULT_CHARSET. The caller deletes it.
HFONT CreateWindowFont(HWND window);

}  // namespace morvalin::win32app
