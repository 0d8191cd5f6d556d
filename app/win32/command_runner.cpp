#include "app/win32/command_runner.h"

#include "app/win32/progress_window.h"
#include "commands/command_worker.h"

namespace morvalin::win32app {

namespace {

// The worker's end, posted to the window's thread.
constexpr UINT kCommandEnded = WM_APP + 2;
constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressPeriodMs = 250;

// State of the command running behind a window: one at a time, since the
// window takes no input meanwhile.
struct RunningCommand {
  ProgressWindow* progress = nullptr;
  bool ended = false;
};
RunningCommand* gRunning = nullptr;

// The window's side of a command that has ended: what it showed comes up
// here, on the window's thread.
class WindowFrontEnd final : public FrontEnd {
 public:
  WindowFrontEnd(HWND window, Dialogs& dialogs,
                 const std::function<void(const std::string&)>& setStatusText)
      : window_(window), dialogs_(dialogs), setStatusText_(setStatusText) {}

  void ShowNotice(const std::string& text) override { dialogs_.ShowNotice(window_, text); }
  void ShowWarning(const std::string& text) override { dialogs_.ShowWarning(window_, text); }
  void SetStatusText(const std::string& text) override { setStatusText_(text); }

 private:
  HWND window_;
  Dialogs& dialogs_;
  const std::function<void(const std::string&)>& setStatusText_;
};

}  // namespace

bool HandleWorkerMessage(HWND /*window*/, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case kCommandEnded:
      if (gRunning != nullptr) gRunning->ended = true;
      return true;
    case WM_TIMER:
      if (wParam != kProgressTimer) return false;
      if (gRunning != nullptr && gRunning->progress != nullptr) gRunning->progress->Update();
      return true;
    default:
      return false;
  }
}

void RunCommand(HWND window, Dialogs& dialogs,
                const std::function<void(const std::string&)>& setStatusText,
                const std::function<void(FrontEnd&)>& command) {
  RunningCommand running;
  gRunning = &running;
  EnableWindow(window, FALSE);
  CommandWorker worker(command, [window] { PostMessageW(window, kCommandEnded, 0, 0); });
  {
    ProgressWindow progress(window, worker.Monitor());
    running.progress = &progress;
    SetTimer(window, kProgressTimer, kProgressPeriodMs, nullptr);
    // The window's own loop while the command runs: it paints and serves
    // the progress window's Cancel.
    MSG message{};
    while (!running.ended && GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (!IsDialogMessageW(progress.Handle(), &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    if (!running.ended)
      PostQuitMessage(static_cast<int>(message.wParam));  // WM_QUIT came first: pass it on
    KillTimer(window, kProgressTimer);
    running.progress = nullptr;
  }
  gRunning = nullptr;
  EnableWindow(window, TRUE);
  SetActiveWindow(window);
  // The progress window is gone: the command's boxes come up on their own.
  WindowFrontEnd ui(window, dialogs, setStatusText);
  worker.Finish(ui);
}

}  // namespace morvalin::win32app
