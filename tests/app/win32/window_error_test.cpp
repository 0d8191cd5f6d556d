// The Windows window's error box for what escapes a click handler: the same
// words as the other front ends, and a cancel that changed nothing shows
// none.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/win32/Unit1.h"
#include "platform/errors.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::TempDir;

// A chooser that fails as told; the other boxes are recorded.
class FailingChooser final : public win32app::Dialogs {
 public:
  std::function<void()> fail;
  std::optional<std::string> ChooseFolder(HWND, const std::string&) override {
    fail();
    return std::nullopt;
  }
  void ShowNotice(HWND, const std::string& text) override { shown.push_back("notice: " + text); }
  void ShowWarning(HWND, const std::string& text) override { shown.push_back("warning: " + text); }
  void ShowError(HWND, const std::string& text) override { shown.push_back("error: " + text); }
  std::vector<std::string> shown;
};

TEST(Win32WindowError, WhatEscapesAClickIsShownInTheWordsOfEveryFrontEnd) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  TempDir dir;
  dir.WriteFile("HashList.db", "");
  FailingChooser dialogs;
  TForm1 form(dir / "Morvalin.exe", dialogs);
  ASSERT_TRUE(dialogs.shown.empty()) << dialogs.shown[0];

  const struct {
    const char* what;
    std::function<void()> fail;
    std::vector<std::string> shown;
  } cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, {"error: Out of memory."}},
      {"our error", [] { throw EWriteError(); }, {"error: Stream write error."}},
      {"cancel", [] { throw ECancelled(); }, {}},
      // The user's own act: never the error box.
      {"cancel after moves",
       [] {
         ECancelled cancelled;
         cancelled.AddNote("1 file had already gone to the recycle bin");
         throw cancelled;
       },
       {"warning: Cancelled. 1 file had already gone to the recycle bin."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.fail = c.fail;
    dialogs.shown.clear();
    SendMessageW(form.Handle, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED),
                 reinterpret_cast<LPARAM>(form.Button1));
    EXPECT_EQ(dialogs.shown, c.shown);
    EXPECT_TRUE(IsWindowEnabled(form.Handle));
  }
}

}  // namespace
}  // namespace morvalin
