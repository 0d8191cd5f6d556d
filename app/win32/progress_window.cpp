#include "app/win32/progress_window.h"

#include <commctrl.h>

#include "app/win32/window_font.h"
#include "commands/texts.h"
#include "platform/wide_text.h"

namespace morvalin::win32app {

namespace {

constexpr wchar_t kClassName[] = L"MorvalinProgress";
constexpr int kCancelId = IDCANCEL;

void RegisterOnce(HINSTANCE instance) {
  static const bool registered = [instance] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;  // replaced per window below
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    windowClass.cbWndExtra = sizeof(void*);
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

void SetText(HWND control, const std::string& text) {
  SetWindowTextW(control, win32::Widen(text).c_str());
}

}  // namespace

ProgressWindow::ProgressWindow(HWND owner, CommandMonitor& monitor)
    : owner_(owner), monitor_(monitor) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterOnce(instance);
  font_ = CreateWindowFont(owner);
  RECT frame{0, 0, Scaled(owner, 320), Scaled(owner, 118)};
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  RECT ownerRect{};
  GetWindowRect(owner, &ownerRect);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const int left = (ownerRect.left + ownerRect.right - width) / 2;
  const int top = (ownerRect.top + ownerRect.bottom - height) / 2;
  window_ = CreateWindowExW(WS_EX_DLGMODALFRAME, kClassName, win32::Widen(kAppTitle).c_str(), style,
                            left, top, width, height, owner, nullptr, instance, nullptr);
  SetWindowLongPtrW(window_, 0, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProgressWindow::Procedure));

  auto label = [&](int y) {
    return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                           Scaled(owner, 8), Scaled(owner, y), Scaled(owner, 304),
                           Scaled(owner, 14), window_, nullptr, instance, nullptr);
  };
  phase_ = label(8);
  detail_ = label(24);
  remaining_ = label(40);
  bar_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, Scaled(owner, 8),
                         Scaled(owner, 58), Scaled(owner, 304), Scaled(owner, 16), window_, nullptr,
                         instance, nullptr);
  SendMessageW(bar_, PBM_SETRANGE32, 0, 100);
  cancel_ = CreateWindowExW(
      0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
      Scaled(owner, 237), Scaled(owner, 84), Scaled(owner, 75), Scaled(owner, 25), window_,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCancelId)), instance, nullptr);
  for (HWND control : {phase_, detail_, remaining_, cancel_}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  }
}

ProgressWindow::~ProgressWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
}

void ProgressWindow::Update() {
  const ProgressSnapshot snapshot = monitor_.Snapshot();
  if (snapshot.phase == CommandPhase::Idle) return;
  const ProgressText text = describer_.Describe(snapshot, ProgressDescriber::Clock::now());
  SetText(phase_, monitor_.CancelRequested() ? "Cancelling..." : text.phase);
  SetText(detail_, text.detail);
  SetText(remaining_, text.remaining);
  SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(text.percent < 0 ? 0 : text.percent), 0);
  if (!IsWindowVisible(window_)) {
    ShowWindow(window_, SW_SHOW);
    SetFocus(cancel_);
  }
}

LRESULT CALLBACK ProgressWindow::Procedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  auto* self = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrW(window, 0));
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kCancelId && self != nullptr) {
        self->monitor_.RequestCancel();
        EnableWindow(self->cancel_, FALSE);
        return 0;
      }
      break;
    case WM_CLOSE:
      // The close box cancels too; the window goes when the command ends.
      if (self != nullptr) {
        self->monitor_.RequestCancel();
        EnableWindow(self->cancel_, FALSE);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace morvalin::win32app
