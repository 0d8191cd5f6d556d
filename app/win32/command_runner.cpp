#include "app/win32/command_runner.h"

#include <exception>
#include <thread>

#include "app/win32/progress_window.h"

namespace morvalin::win32app {

namespace {

// The worker's call to run on the window's thread (wParam: a
// std::function<void()>*), and the worker's end.
constexpr UINT kRunOnWindowThread = WM_APP + 1;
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

class WorkerFrontEnd final : public FrontEnd {
 public:
  WorkerFrontEnd(HWND window, Dialogs& dialogs,
                 const std::function<void(const std::string&)>& setStatusText)
      : window_(window), dialogs_(dialogs), setStatusText_(setStatusText) {}

  void ShowNotice(const std::string& text) override {
    OnWindowThread([&] { dialogs_.ShowNotice(window_, text); }, true);
  }
  void ShowWarning(const std::string& text) override {
    OnWindowThread([&] { dialogs_.ShowWarning(window_, text); }, true);
  }
  void SetStatusText(const std::string& text) override {
    OnWindowThread([&] { setStatusText_(text); }, false);
  }

 private:
  // Blocks the worker until the window's thread has run `call`. A box comes
  // up instead of the progress window, and the main window stays disabled
  // afterwards (a modal box enables its owner when it closes).
  void OnWindowThread(const std::function<void()>& call, bool opensBox) {
    std::function<void()> wrapped = [&] {
      ProgressWindow* progress = gRunning != nullptr ? gRunning->progress : nullptr;
      if (opensBox && progress != nullptr) progress->SetSuspended(true);
      std::exception_ptr failure;
      try {
        call();
      } catch (...) {
        failure = std::current_exception();
      }
      EnableWindow(window_, FALSE);
      if (opensBox && progress != nullptr) progress->SetSuspended(false);
      if (failure) std::rethrow_exception(failure);
    };
    std::exception_ptr failure;
    std::function<void()> guarded = [&] {
      try {
        wrapped();
      } catch (...) {
        failure = std::current_exception();
      }
    };
    SendMessageW(window_, kRunOnWindowThread, reinterpret_cast<WPARAM>(&guarded), 0);
    if (failure) std::rethrow_exception(failure);
  }

  HWND window_;
  Dialogs& dialogs_;
  const std::function<void(const std::string&)>& setStatusText_;
};

}  // namespace

bool HandleWorkerMessage(HWND /*window*/, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case kRunOnWindowThread:
      (*reinterpret_cast<std::function<void()>*>(wParam))();
      return true;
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
  WorkerFrontEnd frontEnd(window, dialogs, setStatusText);
  ProgressWindow progress(window, frontEnd.Monitor());
  RunningCommand running;
  running.progress = &progress;
  gRunning = &running;
  EnableWindow(window, FALSE);
  SetTimer(window, kProgressTimer, kProgressPeriodMs, nullptr);

  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      command(frontEnd);
    } catch (...) {
      failure = std::current_exception();
    }
    PostMessageW(window, kCommandEnded, 0, 0);
  });

  // The window's own loop while the command runs: it paints, serves the
  // worker's calls and the progress window's Cancel.
  MSG message{};
  while (!running.ended && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!IsDialogMessageW(progress.Handle(), &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  if (!running.ended)
    PostQuitMessage(static_cast<int>(message.wParam));  // WM_QUIT came first: pass it on
  worker.join();

  KillTimer(window, kProgressTimer);
  gRunning = nullptr;
  EnableWindow(window, TRUE);
  SetActiveWindow(window);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace morvalin::win32app
