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
using morvalin::win32app::Scaled;

constexpr wchar_t kClassName[] = L"TForm1";
// Designed client area and controls, in pixels at 96 pixels per inch.
constexpr int kClientWidth = 215;
constexpr int kClientHeight = 137;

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
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  Handle = CreateWindowExW(0, kClassName, Widen(morvalin::kAppTitle).c_str(), style, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance,
                           nullptr);
  SetWindowLongPtrW(Handle, 0, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TForm1::Procedure));
  RECT frame{0, 0, Scaled(Handle, kClientWidth), Scaled(Handle, kClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  SetWindowPos(Handle, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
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
  font_ = morvalin::win32app::CreateWindowFont(Handle);
  // Tab order is creation order: Button1, Button2, Button3; the label takes
  // no focus. Absolute positions: the controls stay put on resize.
  Label1 = CreateWindowExW(0, L"STATIC", Widen(morvalin::kStatusPrefix).c_str(),
                           WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, Scaled(Handle, 8),
                           Scaled(Handle, 16), Scaled(Handle, 86), Scaled(Handle, 13), Handle,
                           nullptr, instance, nullptr);
  auto button = [&](int top, const char* caption, int id) {
    HWND control = CreateWindowExW(
        0, L"BUTTON", Widen(caption).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
        Scaled(Handle, 8), Scaled(Handle, top), Scaled(Handle, 199), Scaled(Handle, 25), Handle,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    return control;
  };
  Button1 = button(32, "Make new hash list", 1);
  Button2 = button(71, "Test run", 2);
  Button3 = button(102, "Move all dups to recycle bin", 3);
  for (HWND control : {Label1, Button1, Button2, Button3}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
  SetStatusText(morvalin::kStatusPrefix);
}

void TForm1::Show(int showCommand) {
  // Centred on the screen when first shown, at the size the frame needs
  // around the designed client area.
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(Handle, GWL_STYLE));
  RECT frame{0, 0, Scaled(Handle, kClientWidth), Scaled(Handle, kClientHeight)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(Handle, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER);
  ShowWindow(Handle, showCommand);
  UpdateWindow(Handle);
  SetFocus(Button1);
}

void TForm1::SetStatusText(const std::string& text) {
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
  // Back to the button that started it, as after any modal box.
  if (IsWindowEnabled(Handle)) SetFocus(button);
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
      break;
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
