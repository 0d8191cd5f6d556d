// Program entry: the common controls, the main window, the event loop.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "app/win32/Unit1.h"
#include "platform/program_folder.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int showCommand) {
  // The program reads no arguments.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  // The folder chooser needs COM on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  int result = 0;
  {
    morvalin::win32app::NativeDialogs dialogs;
    TForm1 form(morvalin::ExecutablePath(), dialogs);
    Form1 = &form;
    form.Show(showCommand);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (!IsDialogMessageW(form.Handle, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    result = static_cast<int>(message.wParam);
    Form1 = nullptr;
  }
  AppPath.clear();
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}
