#include "app/win32/window_font.h"

namespace morvalin::win32app {

int ScreenDpi(HWND window) {
  const HDC dc = GetDC(window);
  const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc != nullptr) ReleaseDC(window, dc);
  return dpi > 0 ? dpi : 96;
}

int Scaled(HWND window, int designPixels) { return MulDiv(designPixels, ScreenDpi(window), 96); }

HFONT CreateWindowFont(HWND window) {
  return CreateFontW(-MulDiv(8, ScreenDpi(window), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
}

}  // namespace morvalin::win32app
