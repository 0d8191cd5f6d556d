// The program's icon for every window it opens, its boxes included: the
// system would otherwise give them a stock one.
#pragma once

#include <windows.h>

namespace morvalin::win32app {

// MAINICON of the program at the system's large or small icon size; shared,
// so never destroyed. Null when the executable carries none.
HICON ProgramIcon(bool small);

// Gives `window` the program's icon in both sizes.
void SetProgramIcon(HWND window);

}  // namespace morvalin::win32app
