// Runs a command on a worker thread while the window stays responsive: the
// main window is disabled and a progress window with "Cancel" comes up. The
// worker, the carrying of what escaped the command and the replay of what it
// showed (status text, notices, warnings) on the window's thread once it has
// ended are the Qt window's too (CommandWorker); what is the Windows API's
// own is the message loop, the progress window and its timer. The folder is
// chosen before, on the window's thread.
#pragma once

#include <windows.h>

#include <functional>

#include "app/win32/dialogs.h"
#include "commands/front_end.h"

namespace morvalin::win32app {

// Handles the message with which the worker says it has ended, and the
// progress timer; the main window's procedure passes every message through
// it first. True when the message was one of these.
bool HandleWorkerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs `command` with a front end over `window`, returning when it has
// ended; what it throws is rethrown here, on the window's thread, so the
// caller reports it. `setStatusText` replaces the status text.
void RunCommand(HWND window, Dialogs& dialogs,
                const std::function<void(const std::string&)>& setStatusText,
                const std::function<void(FrontEnd&)>& command);

}  // namespace morvalin::win32app
