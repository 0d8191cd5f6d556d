#include "app/win32/progress_window.h"

#include <commctrl.h>

#include "app/win32/program_icon.h"
#include "app/win32/window_font.h"
#include "commands/texts.h"
#include "platform/wide_text.h"

namespace morvalin::win32app {

namespace {

constexpr wchar_t kClassName[] = L"MorvalinProgress";
constexpr int kCancelId = IDCANCEL;
constexpr UINT kMarqueeStepMs = 30;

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

// The height of one line of `font`: the design's 14 pixels, or more where
// the face the system found for it is taller.
int LineHeight(HWND owner, HFONT font) {
  const HDC dc = GetDC(owner);
  const HGDIOBJ previous = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(owner, dc);
  const int designed = Scaled(owner, 14);
  const int needed = static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading);
  return needed > designed ? needed : designed;
}

}  // namespace

ProgressWindow::ProgressWindow(HWND owner, CommandMonitor& monitor)
    : owner_(owner), monitor_(monitor) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterOnce(instance);
  font_ = CreateWindowFont(owner);
  // Three lines of text, the bar and the button below them.
  const int line = LineHeight(owner, font_);
  const int barTop = Scaled(owner, 8) + 3 * (line + Scaled(owner, 2)) + Scaled(owner, 2);
  const int buttonTop = barTop + Scaled(owner, 16) + Scaled(owner, 10);
  RECT frame{0, 0, Scaled(owner, 320), buttonTop + Scaled(owner, 25) + Scaled(owner, 9)};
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
  SetProgramIcon(window_);

  // A text longer than the line ends in an ellipsis rather than being cut.
  int lineTop = Scaled(owner, 8);
  auto label = [&] {
    const HWND control = CreateWindowExW(
        0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS,
        Scaled(owner, 8), lineTop, Scaled(owner, 304), line, window_, nullptr, instance, nullptr);
    lineTop += line + Scaled(owner, 2);
    return control;
  };
  phase_ = label();
  detail_ = label();
  remaining_ = label();
  bar_ =
      CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, Scaled(owner, 8), barTop,
                      Scaled(owner, 304), Scaled(owner, 16), window_, nullptr, instance, nullptr);
  SendMessageW(bar_, PBM_SETRANGE32, 0, 100);
  cancel_ = CreateWindowExW(
      0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
      Scaled(owner, 237), buttonTop, Scaled(owner, 75), Scaled(owner, 25), window_,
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
  ShowBusy(text.percent < 0);
  if (text.percent >= 0) SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(text.percent), 0);
  if (!IsWindowVisible(window_)) {
    ShowWindow(window_, SW_SHOW);
    SetFocus(cancel_);
  }
}

void ProgressWindow::ShowBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  // While the total is not known the bar runs to and fro, as a busy bar.
  const LONG_PTR style = GetWindowLongPtrW(bar_, GWL_STYLE);
  SetWindowLongPtrW(bar_, GWL_STYLE, busy ? style | PBS_MARQUEE : style & ~PBS_MARQUEE);
  SendMessageW(bar_, PBM_SETMARQUEE, busy ? TRUE : FALSE, kMarqueeStepMs);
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
