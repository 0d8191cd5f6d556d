// What a running command needs from the front end that started it: the
// window, the command line or a test. The folder to work on is chosen by the
// front end before the command starts, and handed to it.
#pragma once

#include <string>

#include "scan/command_monitor.h"

namespace morvalin {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Shows a notice and returns once the user has dismissed it.
  virtual void ShowNotice(const std::string& text) = 0;
  // Shows a warning after the notice of a command that was done, but left
  // something undone (files that stayed, folders passed over); returns once
  // the user has dismissed it.
  virtual void ShowWarning(const std::string& text) = 0;
  // Says why the cache kept between runs could not be used, once, after the
  // notice and any warning. Nothing of the command's result depends on it,
  // so by default it is a warning like any other.
  virtual void ShowCacheProblem(const std::string& text) { ShowWarning(text); }
  // What the command found, in numbers ("3 textures searched, 1 duplicate
  // (4 bytes)"), given before its notice, for a front end that shows it
  // after the notice. The windows keep to their notices.
  virtual void ShowCounts(const std::string& /*text*/) {}
  // Replaces the status text of the main window.
  virtual void SetStatusText(const std::string& text) = 0;

  // Progress and cancel of the running command, shared with the front end's
  // progress display. A cancel asked for before the command starts stands.
  CommandMonitor& Monitor() { return monitor_; }

 private:
  CommandMonitor monitor_;
};

}  // namespace morvalin
