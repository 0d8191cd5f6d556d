#include "app/win32/Unit1.h"

#include <commctrl.h>

#include <exception>
#include <optional>

#include "app/win32/command_runner.h"
#include "app/win32/window_font.h"
#include "commands/duplicate_scan.h"
#include "commands/escaped_error.h"
#include "commands/make_hash_list.h"
#include "commands/texts.h"
#include "platform/program_folder.h"
#include "platform/wide_text.h"
#include "store/string_list.h"

std::string AppPath;
TForm1* Form1 = nullptr;

namespace {

using morvalin::win32::Widen;
using morvalin::win32app::ScaledTo;

constexpr wchar_t kClassName[] = L"TForm1";
// Designed client area and controls, in pixels at 96 pixels per inch.
constexpr int kClientWidth = 215;
constexpr int kClientHeight = 137;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

struct Place {
  int left, top, width, height;
};
constexpr Place kLabel1{8, 16, 86, 13};
constexpr Place kButtons[] = {{8, 32, 199, 25}, {8, 71, 199, 25}, {8, 102, 199, 25}};

void PlaceAt(HWND control, const Place& place, int dpi) {
  SetWindowPos(control, nullptr, ScaledTo(dpi, place.left), ScaledTo(dpi, place.top),
               ScaledTo(dpi, place.width), ScaledTo(dpi, place.height),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The outer size of the window around the designed client area at `dpi`.
SIZE FrameSize(int dpi) {
  const RECT frame = morvalin::win32app::FrameAround(
      {0, 0, ScaledTo(dpi, kClientWidth), ScaledTo(dpi, kClientHeight)}, kStyle, 0, dpi);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

void RegisterOnce(HINSTANCE instance) {
  static const bool registered = [instance] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.cbWndExtra = sizeof(void*);
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

}  // namespace

TForm1::TForm1(std::string exeName, morvalin::win32app::Dialogs& dialogs)
    : exeName_(std::move(exeName)), dialogs_(dialogs) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterOnce(instance);
  Handle = CreateWindowExW(0, kClassName, Widen(morvalin::kAppTitle).c_str(), kStyle, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance,
                           nullptr);
  SetWindowLongPtrW(Handle, 0, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TForm1::Procedure));
  dpi_ = morvalin::win32app::ScreenDpi(Handle);
  const SIZE frame = FrameSize(dpi_);
  SetWindowPos(Handle, nullptr, 0, 0, frame.cx, frame.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  // The six images of MAINICON: the system picks the size it needs.
  bigIcon_ =
      static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                    GetSystemMetrics(SM_CYICON), 0));
  smallIcon_ = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
  if (bigIcon_ != nullptr)
    SendMessageW(Handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  if (smallIcon_ != nullptr)
    SendMessageW(Handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));

  CreateControls();
  RunReportingErrors([this] { FormCreate(Handle); });
}

TForm1::~TForm1() {
  if (Handle != nullptr) {
    SetWindowLongPtrW(Handle, 0, 0);
    DestroyWindow(Handle);
  }
  if (font_ != nullptr) DeleteObject(font_);
  if (bigIcon_ != nullptr) DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
}

void TForm1::CreateControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  // Tab order is creation order: Button1, Button2, Button3; the label takes
  // no focus. Absolute positions: the controls stay put on resize.
  Label1 = CreateWindowExW(0, L"STATIC", Widen(morvalin::kStatusPrefix).c_str(),
                           WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, Handle,
                           nullptr, instance, nullptr);
  // The buttons say when they get the focus, so that the default look
  // follows it (see FocusButton). Their ids are not IDOK or IDCANCEL: the
  // dialog keys of IsDialogMessage would click a button that has no focus.
  auto button = [&](const char* caption, int id) {
    return CreateWindowExW(0, L"BUTTON", Widen(caption).c_str(),
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, 0, 0, 0,
                           0, Handle, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                           nullptr);
  };
  Button1 = button("Make new hash list", kButton1Id);
  Button2 = button("Test run", kButton1Id + 1);
  Button3 = button("Move all dups to recycle bin", kButton1Id + 2);
  statusText_ = morvalin::kStatusPrefix;
  LayOut(dpi_);
}

void TForm1::LayOut(int dpi) {
  dpi_ = dpi;
  const HFONT previous = font_;
  font_ = morvalin::win32app::CreateWindowFontForDpi(dpi);
  PlaceAt(Label1, kLabel1, dpi);
  const HWND buttons[] = {Button1, Button2, Button3};
  for (size_t i = 0; i < 3; ++i) PlaceAt(buttons[i], kButtons[i], dpi);
  for (HWND control : {Label1, Button1, Button2, Button3}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }
  if (previous != nullptr) DeleteObject(previous);
  SetStatusText(statusText_);
}

void TForm1::FocusButton(HWND button) {
  SetFocus(button);
  ShowDefaultButton(button);
}

void TForm1::ShowDefaultButton(HWND focused) {
  // As in a dialog: the focused button is the default one, and only it has
  // the default look, which Enter presses.
  for (HWND control : {Button1, Button2, Button3}) {
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
    const LONG_PTR wanted = control == focused ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if (style != wanted) SendMessageW(control, BM_SETSTYLE, static_cast<WPARAM>(wanted), TRUE);
  }
}

void TForm1::Show(int showCommand) {
  // Centred on the screen when first shown, at the size the frame needs
  // around the designed client area.
  const SIZE frame = FrameSize(dpi_);
  SetWindowPos(Handle, nullptr, (GetSystemMetrics(SM_CXSCREEN) - frame.cx) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - frame.cy) / 2, frame.cx, frame.cy, SWP_NOZORDER);
  ShowWindow(Handle, showCommand);
  UpdateWindow(Handle);
  FocusButton(Button1);
}

void TForm1::SetStatusText(const std::string& text) {
  statusText_ = text;
  const std::wstring wide = Widen(text);
  SetWindowTextW(Label1, wide.c_str());
  // The label sizes itself to its text.
  const HDC dc = GetDC(Label1);
  const HGDIOBJ previous = SelectObject(dc, font_);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, previous);
  ReleaseDC(Label1, dc);
  SetWindowPos(Label1, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The label itself, whole: the window clips its children, so redrawing the
  // window alone would leave the grown part of the label unpainted. The
  // window for what a shorter text no longer covers.
  InvalidateRect(Label1, nullptr, TRUE);
  InvalidateRect(Handle, nullptr, TRUE);
}

template <class Handler>
void TForm1::RunReportingErrors(Handler&& handler) {
  try {
    handler();
  } catch (...) {
    try {
      const morvalin::EscapedError error = morvalin::DescribeEscapedError(std::current_exception());
      // A cancel is the user's own act: what it leaves to know is a warning.
      if (error.cancelled && !error.text.empty()) {
        dialogs_.ShowWarning(GetActiveWindow(), error.text);
      } else if (!error.text.empty()) {
        dialogs_.ShowError(GetActiveWindow(), error.text);
      }
    } catch (...) {
      // Showing the box itself failed (out of memory); nothing may leave a
      // window procedure, and the message loop must go on.
    }
  }
}

void TForm1::FormCreate(HWND /*Sender*/) {
  AppPath = morvalin::ExtractFolderWithSeparator(exeName_);
  morvalin::TStringList list;
  list.LoadFromFile(AppPath + morvalin::kHashListFileName);
  SetStatusText(morvalin::RecordCountStatusText(list.Count()));
}

// The folder is chosen here, on the window's thread, before the command
// starts on its worker; a cancelled choice runs nothing. The lists live in
// the program folder.
void TForm1::Button1Click(HWND /*Sender*/) {
  const std::optional<std::string> folder = dialogs_.ChooseFolder(Handle, AppPath);
  if (!folder) return;
  morvalin::win32app::RunCommand(
      Handle, dialogs_, [this](const std::string& text) { SetStatusText(text); },
      [&](morvalin::FrontEnd& ui) { morvalin::MakeNewHashList(ui, *folder, AppPath); });
}

void TForm1::Button2Click(HWND Sender) {
  const morvalin::ScanMode mode =
      Sender == Button3 ? morvalin::ScanMode::Move : morvalin::ScanMode::Test;
  const std::optional<std::string> folder = dialogs_.ChooseFolder(Handle, AppPath);
  if (!folder) return;
  morvalin::win32app::RunCommand(
      Handle, dialogs_, [this](const std::string& text) { SetStatusText(text); },
      [&](morvalin::FrontEnd& ui) { morvalin::ScanForDuplicates(ui, *folder, AppPath, mode); });
}

void TForm1::OnClick(HWND button) {
  if (button == Button1) {
    RunReportingErrors([&] { Button1Click(button); });
  } else if (button == Button2 || button == Button3) {
    RunReportingErrors([&] { Button2Click(button); });
  }
  // Back to the button that started it, as after any modal box; the default
  // look goes with it, so that no other button looks chosen.
  if (IsWindowEnabled(Handle)) FocusButton(button);
}

LRESULT CALLBACK TForm1::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (morvalin::win32app::HandleWorkerMessage(window, message, wParam, lParam)) return 0;
  auto* self = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, 0));
  switch (message) {
    case WM_COMMAND:
      if (self != nullptr && HIWORD(wParam) == BN_CLICKED && lParam != 0) {
        self->OnClick(reinterpret_cast<HWND>(lParam));
        return 0;
      }
      if (self != nullptr && HIWORD(wParam) == BN_SETFOCUS && lParam != 0) {
        self->ShowDefaultButton(reinterpret_cast<HWND>(lParam));
        return 0;
      }
      break;
    case DM_GETDEFID:
      // Enter presses the focused button (IsDialogMessage asks the window).
      if (self != nullptr) {
        const HWND focus = GetFocus();
        for (HWND control : {self->Button1, self->Button2, self->Button3}) {
          if (control == focus) return MAKELRESULT(GetDlgCtrlID(control), DC_HASDEFID);
        }
      }
      return 0;
    case morvalin::win32app::kDpiChangedMessage:
      // Moved to a monitor of another DPI, or its setting changed: laid out
      // anew from the design, in the place the system suggests.
      if (self != nullptr) {
        self->LayOut(HIWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_CTLCOLORSTATIC: {
      // The label on the window's colour, clBtnFace.
      const HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DESTROY:
      if (self != nullptr && self == Form1) PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
