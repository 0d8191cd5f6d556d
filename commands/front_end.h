// What a command needs from the front end that runs it: the window, the
// command line or a test.
#pragma once

#include <optional>
#include <string>

#include "platform/disk_kind.h"
#include "scan/batch/multi_md5.h"
#include "scan/command_monitor.h"

namespace morvalin {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Asks for an existing folder, starting at `startFolder`. Returns its
  // absolute path without a trailing separator (the root keeps its own), or
  // nothing when the user cancels.
  virtual std::optional<std::string> ChooseFolder(const std::string& startFolder) = 0;
  // Shows a notice and returns once the user has dismissed it.
  virtual void ShowNotice(const std::string& text) = 0;
  // Shows a warning after the notice of a command that was done, but left
  // something undone (files that stayed, folders passed over); returns once
  // the user has dismissed it.
  virtual void ShowWarning(const std::string& text) = 0;
  // Replaces the status text of the main window.
  virtual void SetStatusText(const std::string& text) = 0;

  // Progress and cancel of the running command, shared with the front end's
  // progress display.
  CommandMonitor& Monitor() { return monitor_; }
  // Digest workers of a command; 0 lets the command choose.
  unsigned digestWorkers = 0;
  // The MD5 kernel; nothing: the fastest this processor has.
  std::optional<Md5Kernel> digestKernel;
  // The kind of disk the chosen folder lies on; nothing: ask the system.
  std::optional<DiskKind> diskKind;

 private:
  CommandMonitor monitor_;
};

}  // namespace morvalin
