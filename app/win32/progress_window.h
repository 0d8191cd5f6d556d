// The window that shows a running command's progress and lets the user
// cancel it.
#pragma once

#include <windows.h>

#include "commands/progress_text.h"
#include "scan/command_monitor.h"

namespace morvalin::win32app {

class ProgressWindow {
 public:
  ProgressWindow(HWND owner, CommandMonitor& monitor);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  HWND Handle() const { return window_; }
  // Refreshes the texts; shows the window once the command has started.
  void Update();
  // Places the controls and sizes the font from the design at `dpi`; the
  // window's outer size at that DPI.
  SIZE LayOut(int dpi);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The bar as a marquee while the command cannot tell how far it is.
  void ShowBusy(bool busy);

  HWND owner_;
  CommandMonitor& monitor_;
  ProgressDescriber describer_;
  HWND window_ = nullptr;
  HWND phase_ = nullptr;
  HWND detail_ = nullptr;
  HWND remaining_ = nullptr;
  HWND bar_ = nullptr;
  HWND cancel_ = nullptr;
  HFONT font_ = nullptr;
  bool busy_ = false;
};

}  // namespace morvalin::win32app
