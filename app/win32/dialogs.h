// The modal boxes of the Windows program, behind one interface so that
// tests can answer them without a user.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace morvalin::win32app {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // The folder chooser "Select Directory", starting at `startFolder`;
  // nothing when the user cancels.
  virtual std::optional<std::string> ChooseFolder(HWND owner, const std::string& startFolder) = 0;
  // The notice box; returns when it has been dismissed.
  virtual void ShowNotice(HWND owner, const std::string& text) = 0;
  // The warning box after a notice; returns when it has been dismissed.
  virtual void ShowWarning(HWND owner, const std::string& text) = 0;
  // The error box, with its text already in final form.
  virtual void ShowError(HWND owner, const std::string& text) = 0;
};

// The real boxes, shown modally to the user.
class NativeDialogs final : public Dialogs {
 public:
  std::optional<std::string> ChooseFolder(HWND owner, const std::string& startFolder) override;
  void ShowNotice(HWND owner, const std::string& text) override;
  void ShowWarning(HWND owner, const std::string& text) override;
  void ShowError(HWND owner, const std::string& text) override;
};

// Where the chooser opens: the folder without its trailing backslash (a
// drive root keeps it); a folder without a drive letter (a network share)
// gives way to the process's current folder.
std::wstring ChooserStartFolder(const std::string& startFolder);

// True when the notice is shown as a task dialog: visual styles are in
// effect and the common controls offer one.
bool NoticeUsesTaskDialog();

}  // namespace morvalin::win32app
