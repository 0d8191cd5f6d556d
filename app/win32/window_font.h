// The window's font and the scaling of designed pixel sizes: the design is
// for 96 pixels per inch, and the program lays it out at the DPI of the
// monitor each window is on (per-monitor aware, as the manifest declares).
#pragma once

#include <windows.h>

namespace morvalin::win32app {

// WM_DPICHANGED, sent from Windows 8.1 on; the headers declare it only for
// builds that require that version.
inline constexpr UINT kDpiChangedMessage = 0x02E0;

// Pixels per inch of the monitor that `window` is on (the system's setting
// where the system cannot tell per window).
int ScreenDpi(HWND window);
// `designPixels` at `dpi`.
inline int ScaledTo(int dpi, int designPixels) { return MulDiv(designPixels, dpi, 96); }
// `designPixels` at the DPI of `window`.
int Scaled(HWND window, int designPixels);
// The outer size of a window of `style` around a client area, at `dpi`.
RECT FrameAround(RECT client, DWORD style, DWORD exStyle, int dpi);
// "Tahoma", 8 points (height -11 at 96 pixels per inch), no style,
// DEFAULT_CHARSET, at `dpi`. The caller deletes it.
HFONT CreateWindowFontForDpi(int dpi);
// The same at the DPI of `window`.
HFONT CreateWindowFont(HWND window);

}  // namespace morvalin::win32app
