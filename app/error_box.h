// The error box: the one place that reports a failure which escapes the
// window's creation handler or a click handler.
#pragma once

#include <string>

#include "app/dialogs.h"

namespace morvalin::app {

// Shows the modal error box (application title, stop icon, one "OK" button).
void ShowErrorBox(const std::string& text);

// Shows the modal warning box (application title, warning icon, one "OK"
// button) that follows a notice when a command left something undone.
void ShowWarningBox(const std::string& text);

// Reports the exception currently being handled in the error box, in the
// words of DescribeEscapedError, or a cancel that had changed something in
// the warning box; call only inside a catch block. Never throws.
void HandleException(Dialogs& dialogs) noexcept;

// Runs `handler` so that nothing it throws reaches Qt's event loop, which
// cannot carry exceptions.
template <class Handler>
void RunReportingErrors(Dialogs& dialogs, Handler&& handler) noexcept {
  try {
    handler();
  } catch (...) {
    HandleException(dialogs);
  }
}

}  // namespace morvalin::app
