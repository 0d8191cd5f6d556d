/*
 * Loads the executable's MAINICON at the system's large and small icon sizes and gives a window
 * both; a size whose load returns null is skipped.
 */
#include "app/win32/program_icon.h"

namespace morvalin::win32app {

HICON ProgramIcon(bool small) {
  const int width = GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON);
  const int height = GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON);
  // LR_SHARED returns the system's shared copy, which is never destroyed.
  return static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, width, height, LR_SHARED));
}

void SetProgramIcon(HWND window) {
  if (const HICON big = ProgramIcon(false))
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  if (const HICON small = ProgramIcon(true))
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

}  // namespace morvalin::win32app
