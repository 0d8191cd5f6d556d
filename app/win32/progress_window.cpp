/*
 * Builds a popup with three text lines, a progress bar and a Cancel button. Update reads the
 * shared CommandMonitor's snapshot, formats it with the describer and shows the window at the
 * first non-idle snapshot. Each window stores its ProgressWindow pointer in its extra bytes and
 * swaps in Procedure. Procedure turns Cancel clicks and the close box into cancel requests, and
 * lays the window out again when its DPI changes. Each LayOut call creates a new font and deletes
 * the previous one.
 */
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

// Registration runs on the first call only, through the static's initializer; a failed
// registration is not retried.
void RegisterOnce(HINSTANCE instance) {
  static const bool registered = [instance] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;  // replaced per window below
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    // One pointer-sized slot at index 0 holds the owning ProgressWindow for Procedure.
    windowClass.cbWndExtra = sizeof(void*);
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

void SetText(HWND control, const std::string& text) {
  SetWindowTextW(control, win32::Widen(text).c_str());
}

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;

// The height of one line of `font`: the design's 14 pixels, or more where
// the face the system found for it is taller.
int LineHeight(HWND window, HFONT font, int dpi) {
  const HDC dc = GetDC(window);
  const HGDIOBJ previous = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(window, dc);
  const int designed = ScaledTo(dpi, 14);
  // The font's full line pitch. For example, at 144 DPI the design gives MulDiv(14, 144, 96) = 21,
  // so a face needing 23 wins.
  const int needed = static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading);
  return needed > designed ? needed : designed;
}

}  // namespace

ProgressWindow::ProgressWindow(HWND owner, CommandMonitor& monitor)
    : owner_(owner), monitor_(monitor) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterOnce(instance);
  window_ = CreateWindowExW(kExStyle, kClassName, win32::Widen(kAppTitle).c_str(), kStyle, 0, 0, 0,
                            0, owner, nullptr, instance, nullptr);
  // The pointer is stored before the procedure is swapped, so Procedure can find it from its first
  // message.
  SetWindowLongPtrW(window_, 0, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ProgressWindow::Procedure));
  SetProgramIcon(window_);

  // A text longer than the line ends in an ellipsis rather than being cut.
  auto label = [&] {
    return CreateWindowExW(0, L"STATIC", L"",
                           WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 0, 0, 0,
                           0, window_, nullptr, instance, nullptr);
  };
  phase_ = label();
  detail_ = label();
  remaining_ = label();
  bar_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                         nullptr, instance, nullptr);
  // The range is 0 to 100, matching the percent that Update passes to PBM_SETPOS.
  SendMessageW(bar_, PBM_SETRANGE32, 0, 100);
  cancel_ = CreateWindowExW(
      0, L"BUTTON", L"Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0,
      window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kCancelId)), instance, nullptr);
  const SIZE size = LayOut(ScreenDpi(owner));
  // Centred on the owner.
  RECT ownerRect{};
  GetWindowRect(owner, &ownerRect);
  // For example, an owner spanning x 100 to 900 and a width of 400 give a left edge of (100 + 900
  // - 400) / 2 = 300.
  SetWindowPos(window_, nullptr, (ownerRect.left + ownerRect.right - size.cx) / 2,
               (ownerRect.top + ownerRect.bottom - size.cy) / 2, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE ProgressWindow::LayOut(int dpi) {
  // The old font is deleted only after every control has the new one, so no control is left
  // holding a deleted font.
  const HFONT previous = font_;
  font_ = CreateWindowFontForDpi(dpi);
  const auto at = [dpi](int designPixels) { return ScaledTo(dpi, designPixels); };
  // Three lines of text, the bar and the button below them.
  const int line = LineHeight(window_, font_, dpi);
  int lineTop = at(8);
  for (HWND control : {phase_, detail_, remaining_}) {
    SetWindowPos(control, nullptr, at(8), lineTop, at(304), line, SWP_NOZORDER | SWP_NOACTIVATE);
    // Lines are 2 design pixels apart. At 96 DPI with 14-pixel lines the tops are 8, 24 and 40,
    // and the bar starts at 58.
    lineTop += line + at(2);
  }
  const int barTop = lineTop + at(2);
  const int buttonTop = barTop + at(16) + at(10);
  SetWindowPos(bar_, nullptr, at(8), barTop, at(304), at(16), SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(cancel_, nullptr, at(237), buttonTop, at(75), at(25), SWP_NOZORDER | SWP_NOACTIVATE);
  for (HWND control : {phase_, detail_, remaining_, cancel_}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  }
  if (previous != nullptr) DeleteObject(previous);
  // At 96 DPI the button top is 58 + 16 + 10 = 84, so the client area is 320 by 84 + 25 + 9 = 118.
  const RECT frame =
      FrameAround({0, 0, at(320), buttonTop + at(25) + at(9)}, kStyle, kExStyle, dpi);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

ProgressWindow::~ProgressWindow() {
  // Destroying the window destroys its child controls too. The font is deleted afterwards, once
  // nothing uses it.
  if (window_ != nullptr) DestroyWindow(window_);
  if (font_ != nullptr) DeleteObject(font_);
}

void ProgressWindow::Update() {
  const ProgressSnapshot snapshot = monitor_.Snapshot();
  // An idle snapshot changes nothing, so the window stays hidden until the command starts.
  if (snapshot.phase == CommandPhase::Idle) return;
  const ProgressText text = describer_.Describe(snapshot, ProgressDescriber::Clock::now());
  // After a cancel request the phase line says so, whatever phase the snapshot reports.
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
  // The style and marquee are touched only when the state changes, so repeated updates send
  // nothing to the bar.
  if (busy == busy_) return;
  busy_ = busy;
  // While the total is not known the bar runs to and fro, as a busy bar.
  const LONG_PTR style = GetWindowLongPtrW(bar_, GWL_STYLE);
  // PBS_MARQUEE has to be in the style for PBM_SETMARQUEE to run. kMarqueeStepMs is the time
  // between steps.
  SetWindowLongPtrW(bar_, GWL_STYLE, busy ? style | PBS_MARQUEE : style & ~PBS_MARQUEE);
  SendMessageW(bar_, PBM_SETMARQUEE, busy ? TRUE : FALSE, kMarqueeStepMs);
}

LRESULT CALLBACK ProgressWindow::Procedure(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  auto* self = reinterpret_cast<ProgressWindow*>(GetWindowLongPtrW(window, 0));
  switch (message) {
    case WM_COMMAND:
      // Only the Cancel button's id counts. The button is disabled so that it cannot be clicked
      // again.
      if (LOWORD(wParam) == kCancelId && self != nullptr) {
        self->monitor_.RequestCancel();
        EnableWindow(self->cancel_, FALSE);
        return 0;
      }
      break;
    case kDpiChangedMessage:
      // Laid out anew from the design at the new DPI, where the system
      // suggests; the size follows the lines' height.
      if (self != nullptr) {
        // HIWORD of wParam is the new DPI and lParam points at the suggested rectangle. Its
        // position is kept, while the size comes from LayOut.
        const SIZE size = self->LayOut(HIWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_CLOSE:
      // The close box cancels too; the window goes when the command ends.
      if (self != nullptr) {
        self->monitor_.RequestCancel();
        EnableWindow(self->cancel_, FALSE);
      }
      // Returning 0 without DefWindowProcW keeps WM_CLOSE from destroying the window.
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace morvalin::win32app
