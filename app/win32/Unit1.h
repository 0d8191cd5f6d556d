// The main window of the Windows program: a status label and the three
// command buttons, over the Windows API.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "app/win32/dialogs.h"

// The program folder: the running executable's folder, ending in a
// backslash. Set by FormCreate before anything that can fail.
extern std::string AppPath;

class TForm1 {
 public:
  // Builds the window (hidden) and its controls, then runs FormCreate;
  // `exeName` stands in for the executable's path and `dialogs` answers
  // every box.
  TForm1(std::string exeName, morvalin::win32app::Dialogs& dialogs);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle = nullptr;
  HWND Button1 = nullptr;
  HWND Button2 = nullptr;
  HWND Button3 = nullptr;
  HWND Label1 = nullptr;

  // "Make new hash list".
  void Button1Click(HWND Sender);
  // Fixes AppPath and shows the record count of the hash list.
  void FormCreate(HWND Sender);
  // "Test run" and "Move all dups to recycle bin": the mode follows Sender.
  void Button2Click(HWND Sender);

  // Centres the window on the screen and shows it.
  void Show(int showCommand);
  // The label's text, resized to fit.
  void SetStatusText(const std::string& text);
  // Places the controls and sizes the font from the design at `dpi`; the
  // window's own size is the caller's (WM_DPICHANGED suggests it).
  void LayOut(int dpi);
  int Dpi() const { return dpi_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  // Focus to `button`, which alone then looks like the default button.
  void FocusButton(HWND button);
  void ShowDefaultButton(HWND focused);
  void OnClick(HWND button);
  // Runs a handler; what escapes it goes to the error box.
  template <class Handler>
  void RunReportingErrors(Handler&& handler);

  std::string exeName_;
  morvalin::win32app::Dialogs& dialogs_;
  HFONT font_ = nullptr;
  int dpi_ = 96;
  std::string statusText_;
  // Not IDOK (1) nor IDCANCEL (2), which the dialog keys send.
  static constexpr int kButton1Id = 101;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
};

// The one instance, the main window.
extern TForm1* Form1;
