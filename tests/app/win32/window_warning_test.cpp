// The Windows window's boxes after a move: the notice, then one warning box
// when duplicates stayed in place; none when every duplicate went.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/win32/Unit1.h"
#include "app/win32/command_runner.h"
#include "commands/duplicate_scan.h"
#include "platform/env.h"
#include "platform/wide_text.h"
#include "support/temp_dir.h"
#include "support/trash_home.h"

namespace morvalin {
namespace {

using testing::TempDir;

// Answers the boxes and records them in the order they came up.
class RecordingDialogs final : public win32app::Dialogs {
 public:
  std::optional<std::string> folder;
  std::vector<std::string> chooserStarts;
  std::optional<std::string> ChooseFolder(HWND, const std::string& start) override {
    chooserStarts.push_back(start);
    return folder;
  }
  void ShowNotice(HWND, const std::string& text) override {
    NoteProgressWindow();
    shown.push_back("notice: " + text);
  }
  void ShowWarning(HWND, const std::string& text) override {
    NoteProgressWindow();
    shown.push_back("warning: " + text);
  }
  void ShowError(HWND, const std::string& text) override { shown.push_back("error: " + text); }
  std::vector<std::string> shown;
  // Boxes that came up while the progress window was still on screen.
  int boxesOverProgress = 0;

 private:
  void NoteProgressWindow() {
    const HWND progress = FindWindowW(L"MorvalinProgress", nullptr);
    if (progress != nullptr && IsWindowVisible(progress)) ++boxesOverProgress;
  }
};

// A recycle bin that takes the first `takes` files and refuses the rest.
class BinThatFills final : public EnvWrapper {
 public:
  explicit BinThatFills(int takes) : EnvWrapper(Env::Default()), takes_(takes) {}
  TrashResult MoveToTrash(const TrashRequest& request) override {
    if (takes_-- > 0) return EnvWrapper::MoveToTrash(request);
    return {false, "its drive has no recycle bin"};
  }

 private:
  int takes_;
};

TEST(Win32WindowWarning, AMoveThatLeftFilesShowsOneWarningBoxAfterTheNotice) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  TempDir dir;
  dir.WriteFile("HashList.db", "900150983cd24fb0d6963f7d28e17f72\r\n");
  RecordingDialogs dialogs;
  TForm1 form(dir / "Morvalin.exe", dialogs);
  ASSERT_TRUE(dialogs.shown.empty()) << dialogs.shown[0];

  for (const int binTakes : {2, 1}) {
    SCOPED_TRACE(binTakes);
    const std::string tree = "tree" + std::to_string(binTakes);
    const std::string first = dir.WriteFile(tree + "\\first.dds", "abc");
    const std::string second = dir.WriteFile(tree + "\\second.dds", "abc");
    dialogs.folder = dir / tree;
    dialogs.shown.clear();
    BinThatFills bin(binTakes);
    const std::string appPath = dir.Path() + "\\";
    win32app::RunCommand(
        form.Handle, dialogs, [](const std::string&) {},
        [&](FrontEnd& ui) {
          ScanForDuplicates(ui, *dialogs.folder, appPath, ScanMode::Move, {}, bin);
        });

    std::vector<std::string> expected = {"notice: Done! DeleteTextures.txt was created"};
    if (binTakes == 1) {
      // The one the bin refused is the one still there.
      const bool firstStayed =
          GetFileAttributesW(win32::Widen(first).c_str()) != INVALID_FILE_ATTRIBUTES;
      expected.push_back(
          "warning: 1 of 2 duplicates stayed in place; the first, \"" +
          (firstStayed ? first : second) +
          "\": its drive has no recycle bin. DeleteTextures.txt lists all duplicates.");
    }
    EXPECT_EQ(dialogs.shown, expected);
    EXPECT_EQ(dialogs.boxesOverProgress, 0);
  }
}

// Each button asks for the folder at the program folder before its command
// starts; a cancelled choice runs nothing.
TEST(Win32WindowWarning, ACancelledFolderChoiceRunsNothing) {
  TempDir dir;
  dir.WriteFile("HashList.db", "900150983cd24fb0d6963f7d28e17f72\r\n");
  dir.WriteFile("DeleteTextures.txt", "old\r\n");
  const std::string duplicate = dir.WriteFile("tree\\copy.dds", "abc");
  RecordingDialogs dialogs;
  TForm1 form(dir / "Morvalin.exe", dialogs);
  dialogs.folder.reset();
  form.Button1Click(form.Button1);
  form.Button2Click(form.Button2);
  form.Button2Click(form.Button3);
  EXPECT_EQ(dialogs.chooserStarts, std::vector<std::string>(3, dir.Path() + "\\"));
  EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown[0];
  EXPECT_EQ(testing::ReadWholeFile(dir / "HashList.db"), "900150983cd24fb0d6963f7d28e17f72\r\n");
  EXPECT_EQ(testing::ReadWholeFile(dir / "DeleteTextures.txt"), "old\r\n");
  EXPECT_NE(GetFileAttributesW(win32::Widen(duplicate).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace morvalin
