// The main window: start-up with and without a hash list, its controls, and
// the binding of the buttons to the commands.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "fake_dialogs.h"
#include "scan/digest/get_file_hash.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using morvalin::app::testing::FakeDialogs;
using morvalin::testing::ReadWholeFile;
using morvalin::testing::TempDir;

// One hash-list record as the file holds it: 32 hex digits and a CRLF, 34 bytes in all.
constexpr const char* kDigestLine = "0123456789abcdef0123456789abcdef\r\n";

// Builds `count` records; with `lastLineBreak` false the final CRLF is dropped, so Lines(3, false)
// is 3 × 34 − 2 = 100 bytes, and a count of 0 stays empty whatever the flag.
std::string Lines(int count, bool lastLineBreak = true) {
  std::string text;
  for (int i = 0; i < count; ++i) text += kDigestLine;
  if (!lastLineBreak && !text.empty()) text.resize(text.size() - 2);
  return text;
}

// Every path below `folder`, at any depth, sorted so that two snapshots taken at different times
// compare equal whatever order the directory iterator returns.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets its own temporary folder and fake dialogs; ExeName puts the executable inside
// that folder, so the form looks for HashList.db and writes its reports there.
class FormTest : public ::testing::Test {
 protected:
  std::string ExeName() const { return dir_ / "morvalin"; }
  std::string Label(const TForm1& form) const { return form.Label1->text().toStdString(); }

  TempDir dir_;
  FakeDialogs dialogs_;
};

// No HashList.db is written, so the constructor must fail to read it.
TEST_F(FormTest, WithoutHashListShowsOneErrorAndOpensWithTheDesignCaption) {
  TForm1 form(ExeName(), dialogs_);

  ASSERT_EQ(dialogs_.errors.size(), 1u);
  const std::string& error = dialogs_.errors[0];
  // rfind with position 0 is a starts-with test: the message opens with the quoted path and goes
  // on with the reason.
  EXPECT_EQ(error.rfind("Cannot open file \"" + (dir_ / "HashList.db") + "\". ", 0), 0u) << error;
  ASSERT_GE(error.size(), 2u);
  EXPECT_EQ(error.back(), '.');
  // The reason appended after the prefix must not bring its own full stop, or the message would
  // end in two.
  EXPECT_NE(error[error.size() - 2], '.') << error;
  EXPECT_EQ(Label(form), "Current hash list: ");
  // AppPath is set by the constructor: the executable's folder, with a trailing separator.
  EXPECT_EQ(AppPath, dir_.Path() + "/");
  EXPECT_TRUE(dialogs_.notices.empty());
  EXPECT_FALSE(fs::exists(dir_ / "HashList.db")) << "start-up must never create the hash list";

  form.show();
  EXPECT_TRUE(form.isVisible());
}

TEST_F(FormTest, ExecutableAtTheRootReadsTheHashListFromTheRoot) {
  // With a list at the root there would be no error to check, so the test cannot run.
  if (fs::exists("/HashList.db")) GTEST_SKIP() << "/HashList.db exists on this machine";
  // The executable's folder is "/" itself; the path is not doubled into "//HashList.db".
  TForm1 form("/morvalin", dialogs_);

  EXPECT_EQ(AppPath, "/");
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].rfind("Cannot open file \"/HashList.db\". ", 0), 0u)
      << dialogs_.errors[0];
}

// The count is the number of lines, so a last line without its line break still counts, and an
// empty file gives 0.
TEST_F(FormTest, LabelShowsTheNumberOfLinesOfTheHashList) {
  const struct {
    std::string content;
    const char* status;
  } cases[] = {
      {"", "Current hash list: 0 records"},
      {Lines(1), "Current hash list: 1 records"},
      {Lines(3), "Current hash list: 3 records"},
      {Lines(3, false), "Current hash list: 3 records"},
      {Lines(1234), "Current hash list: 1234 records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    dir_.WriteFile("HashList.db", c.content);
    // A fresh FakeDialogs per case, so errors recorded for one case cannot show up in the next.
    FakeDialogs dialogs;
    TForm1 form(ExeName(), dialogs);

    EXPECT_EQ(Label(form), c.status);
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors[0];
    EXPECT_EQ(ReadWholeFile(dir_ / "HashList.db"), c.content) << "start-up only reads the file";
    // The label sizes itself to the longer text.
    EXPECT_GE(form.Label1->width(),
              QFontMetrics(form.Label1->font()).horizontalAdvance(form.Label1->text()));
  }
}

TEST_F(FormTest, ControlsHaveTheDesignedNamesCaptionsAndPlaces) {
  // An empty hash list keeps the constructor from raising its error box.
  dir_.WriteFile("HashList.db", "");
  TForm1 form(ExeName(), dialogs_);

  EXPECT_EQ(form.windowTitle(), "Morvalin");
  EXPECT_EQ(form.size(), QSize(215, 137));
  EXPECT_EQ(form.font().family(), "Tahoma");
  EXPECT_EQ(form.font().pointSize(), 8);

  const struct {
    QPushButton* button;
    const char* name;
    QRect geometry;
    const char* caption;
  } buttons[] = {
      {form.Button1, "Button1", QRect(8, 32, 199, 25), "Make new hash list"},
      {form.Button2, "Button2", QRect(8, 71, 199, 25), "Test run"},
      {form.Button3, "Button3", QRect(8, 102, 199, 25), "Move all dups to recycle bin"},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.name);
    ASSERT_NE(b.button, nullptr);
    EXPECT_EQ(b.button->objectName(), b.name);
    EXPECT_EQ(b.button->geometry(), b.geometry);
    EXPECT_EQ(b.button->text(), b.caption);
    EXPECT_EQ(form.findChild<QPushButton*>(b.name), b.button);
  }

  ASSERT_NE(form.Label1, nullptr);
  EXPECT_EQ(form.Label1->objectName(), "Label1");
  EXPECT_EQ(form.Label1->pos(), QPoint(8, 16));
  EXPECT_EQ(form.Label1->focusPolicy(), Qt::NoFocus);
  // The label takes the size its text asks for, rather than a fixed size.
  EXPECT_EQ(form.Label1->size(), form.Label1->sizeHint());

  // Tab order: the controls Tab reaches, once round the focus chain.
  std::vector<QWidget*> tabOrder;
  // Walks the focus chain from Button1 until it comes back round; only widgets that accept Tab are
  // kept, so Label1, with NoFocus, is left out.
  QWidget* widget = form.Button1;
  do {
    if (widget->focusPolicy() & Qt::TabFocus) tabOrder.push_back(widget);
    widget = widget->nextInFocusChain();
  } while (widget != form.Button1);
  EXPECT_EQ(tabOrder, (std::vector<QWidget*>{form.Button1, form.Button2, form.Button3}));

  // No layout: the controls keep their places when the window is resized.
  EXPECT_EQ(form.layout(), nullptr);
  // Without a layout, resizing the window must leave every control where it was placed.
  form.resize(600, 400);
  EXPECT_EQ(form.Button3->geometry(), QRect(8, 102, 199, 25));
  EXPECT_EQ(form.Label1->pos(), QPoint(8, 16));
}

// Cancelling the chooser: the command ends before it reads or writes anything.
TEST_F(FormTest, EveryButtonAsksForAFolderAtAppPathAndCancellingChangesNothing) {
  dir_.WriteFile("HashList.db", Lines(1));
  TForm1 form(ExeName(), dialogs_);
  ASSERT_EQ(Label(form), "Current hash list: 1 records");
  // Snapshot of every file and folder, compared after each click to show that nothing was created
  // or removed.
  const std::vector<std::string> before = FolderEntries(dir_.Path());

  for (QPushButton* button : {form.Button1, form.Button2, form.Button3}) {
    SCOPED_TRACE(button->objectName().toStdString());
    dialogs_.chooserStarts.clear();
    // folderToChoose is unset, so the fake chooser returns nothing, as if the user had cancelled.
    button->click();

    // The chooser opens at AppPath, trailing separator included.
    EXPECT_EQ(dialogs_.chooserStarts, std::vector<std::string>{dir_.Path() + "/"});
    EXPECT_TRUE(dialogs_.notices.empty());
    EXPECT_TRUE(dialogs_.errors.empty());
    EXPECT_EQ(Label(form), "Current hash list: 1 records");
    EXPECT_EQ(FolderEntries(dir_.Path()), before);
    EXPECT_EQ(ReadWholeFile(dir_ / "HashList.db"), Lines(1));
    // The command ends before starting its background work, so no progress window is counted.
    EXPECT_EQ(dialogs_.progressWindows, 0) << "no command starts, so no progress window";
  }
}

// From the keyboard: Enter, keypad Enter and Space each press the focused
// button once, and only that one.
TEST_F(FormTest, EnterKeypadEnterAndSpacePressTheFocusedButton) {
  dir_.WriteFile("HashList.db", Lines(1));
  TForm1 form(ExeName(), dialogs_);
  // The window must be active for key clicks to be handled as they would be for a user.
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  const struct {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {
      {"Enter", Qt::Key_Return, Qt::NoModifier},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
      {"Space", Qt::Key_Space, Qt::NoModifier},
  };
  for (const auto& k : keys) {
    for (QPushButton* button : {form.Button1, form.Button2, form.Button3}) {
      SCOPED_TRACE(std::string(k.what) + " on " + button->objectName().toStdString());
      button->setFocus();
      ASSERT_TRUE(button->hasFocus());
      // Each command stops at the cancelled chooser, so every key press should record exactly one
      // chooser start.
      QTest::keyClick(button, k.key, k.modifiers);
      EXPECT_EQ(dialogs_.chooserStarts.size(), 1u)
          << "the button's command asked for a folder once";
      dialogs_.chooserStarts.clear();
    }
  }
  // A modifier other than the keypad's is not a plain Enter.
  form.Button2->setFocus();
  // Ctrl+Return must not press the button, so the chooser is never asked.
  QTest::keyClick(form.Button2, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(dialogs_.chooserStarts.empty());
}

// The three buttons: Button1 builds the list of one tree and updates the
// label; Button2 only reports the copy in another; Button3, through the same
// handler, also moves it away.
TEST_F(FormTest, ButtonsRunTheirCommandsAndTheScanModeFollowsTheSender) {
  // base and tex hold files with the same bytes, so the copy in tex matches the list built from
  // base.
  dir_.WriteFile("base/a.dds", "texture bytes");
  const std::string texture = dir_.WriteFile("tex/a.dds", "texture bytes");
  TForm1 form(ExeName(), dialogs_);
  // The start-up error about the missing list is expected and cleared, so that later checks see
  // only errors from the commands.
  dialogs_.errors.clear();  // no hash list yet
  dialogs_.folderToChoose = dir_ / "base";
  // The fake records this label's text at each notice, which shows whether the label was updated
  // before the box came up.
  dialogs_.watchedLabel = form.Label1;

  form.Button1->click();
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_EQ(dialogs_.notices, std::vector<std::string>{"Done! HashList.db was created"});
  EXPECT_EQ(dialogs_.progressWindows, 1);
  EXPECT_EQ(dialogs_.labelAtNotices, std::vector<std::string>{"Current hash list: 1 records"})
      << "the status text is set before the notice comes up";
  EXPECT_EQ(Label(form), "Current hash list: 1 records");
  // One record: 32 hex digits and CRLF.
  EXPECT_EQ(fs::file_size(dir_ / "HashList.db"), 34u);

  dialogs_.notices.clear();
  dialogs_.folderToChoose = dir_ / "tex";
  form.Button2->click();
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_EQ(dialogs_.notices, std::vector<std::string>{"Done! DeleteTextures.txt was created"});
  // The report holds the duplicate's full path followed by CRLF.
  EXPECT_EQ(ReadWholeFile(dir_ / "DeleteTextures.txt"), texture + "\r\n");
  EXPECT_TRUE(fs::exists(texture)) << "a test run moves nothing";

  dialogs_.notices.clear();
  // The report is removed, so the one Button3 produces is shown to be newly written.
  fs::remove(dir_ / "DeleteTextures.txt");
  form.Button3->click();
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_EQ(dialogs_.notices, std::vector<std::string>{"Done! DeleteTextures.txt was created"});
  EXPECT_EQ(ReadWholeFile(dir_ / "DeleteTextures.txt"), texture + "\r\n");
  EXPECT_FALSE(fs::exists(texture)) << "move mode sends the duplicate to the trash";
  EXPECT_EQ(Label(form), "Current hash list: 1 records") << "the scan never changes the label";
  // One progress window per click of the three buttons.
  EXPECT_EQ(dialogs_.progressWindows, 3);
  EXPECT_EQ(dialogs_.boxesOverProgress, 0) << "each notice comes after its progress window closed";
  EXPECT_FALSE(morvalin::app::testing::ProgressWindowOpen());
  EXPECT_TRUE(dialogs_.warnings.empty()) << "nothing is said when every duplicate went";
}

// A folder link inside the chosen tree that leads out of it: what lies
// behind it is listed but stays, and one warning box after the notice says so.
TEST_F(FormTest, MoveShowsOneWarningBoxAfterTheNoticeWhenDuplicatesStayed) {
  dir_.WriteFile("base/a.dds", "texture bytes");
  dir_.WriteFile("base/b.dds", "texture bytes");
  const std::string inside = dir_.WriteFile("tex/c.dds", "texture bytes");
  // The link makes the scan of tex reach base's two files, so three duplicates are found but only
  // c.dds lies inside the chosen tree.
  fs::create_symlink("../base", dir_ / "tex/linked");
  // The list holds two records, the second being c.dds's digest, which the files behind the link
  // share.
  dir_.WriteFile("HashList.db",
                 "d41d8cd98f00b204e9800998ecf8427e\r\n" + morvalin::GetFileHash(inside) + "\r\n");
  TForm1 form(ExeName(), dialogs_);
  dialogs_.folderToChoose = dir_ / "tex";

  form.Button3->click();
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_EQ(dialogs_.notices, std::vector<std::string>{"Done! DeleteTextures.txt was created"});
  EXPECT_EQ(dialogs_.warnings,
            std::vector<std::string>{"2 of 3 duplicates stayed in place; the first, \"" +
                                     (dir_ / "tex/linked/a.dds") +
                                     "\": it is reached through the folder link " +
                                     (dir_ / "tex/linked") + ", which leads to " + (dir_ / "base") +
                                     ". DeleteTextures.txt lists all duplicates."});
  // One notice had already come up when the warning was shown, so the warning comes after it.
  EXPECT_EQ(dialogs_.warningAfterNotices, std::vector<size_t>{1});
  EXPECT_EQ(dialogs_.boxesOverProgress, 0);
  EXPECT_FALSE(fs::exists(inside));
  EXPECT_TRUE(fs::exists(dir_ / "base/a.dds"));
  EXPECT_TRUE(fs::exists(dir_ / "base/b.dds"));
}

// While alive, this thread and the threads it starts lose root's right to
// read any folder (the effective capabilities to override and to bypass
// read and search checks), so permissions stop them as they stop a user.
class WithoutOverridingPermissions {
 public:
  // Reads both capability words; if that fails, nothing is changed and the destructor does
  // nothing.
  WithoutOverridingPermissions() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    // Both capabilities are numbered below 32, so they live in the first word; only the effective
    // set is cut, which leaves the permitted set intact so that the saved set can be restored.
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    // dropped_ is set only when capset succeeds, so the destructor restores only what was actually
    // changed.
    dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutOverridingPermissions() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// A folder that cannot be listed is passed over, and one warning box after
// the notice says how many and which was the first.
TEST_F(FormTest, FoldersThatCannotBeListedAreToldInOneWarningBox) {
  const std::string inside = dir_.WriteFile("tex/c.dds", "texture bytes");
  dir_.WriteFile("tex/locked/d.dds", "texture bytes");
  dir_.WriteFile("HashList.db", morvalin::GetFileHash(inside) + "\r\n");
  TForm1 form(ExeName(), dialogs_);
  dialogs_.folderToChoose = dir_ / "tex";
  // Removes every permission bit, so that without overriding rights nobody may list tex/locked.
  fs::permissions(dir_ / "tex/locked", fs::perms::none);
  {
    WithoutOverridingPermissions asAUser;
    std::error_code ec;
    // The probe checks whether the lock works; if the folder still lists, permissions are restored
    // first so the temporary folder can be cleaned up, and the test is skipped.
    fs::directory_iterator probe(dir_ / "tex/locked", ec);
    if (!ec) {
      fs::permissions(dir_ / "tex/locked", fs::perms::owner_all);
      GTEST_SKIP() << "this process may list any folder and cannot give up that right";
    }
    // The click runs inside the scope, so the worker threads that the command starts inherit the
    // reduced rights.
    form.Button2->click();
  }
  // Permissions are restored before the checks, so the folder can be read and deleted afterwards.
  fs::permissions(dir_ / "tex/locked", fs::perms::owner_all);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_EQ(dialogs_.notices, std::vector<std::string>{"Done! DeleteTextures.txt was created"});
  EXPECT_EQ(dialogs_.warnings,
            std::vector<std::string>{"1 folder was passed over; the first, \"" +
                                     (dir_ / "tex/locked") + "\": Permission denied."});
  EXPECT_EQ(dialogs_.warningAfterNotices, std::vector<size_t>{1});
  EXPECT_EQ(dialogs_.boxesOverProgress, 0);
  // d.dds, behind the locked folder, is never seen, so only c.dds is listed.
  EXPECT_EQ(ReadWholeFile(dir_ / "DeleteTextures.txt"), inside + "\r\n");
}

TEST_F(FormTest, AFailingCommandShowsTheErrorBoxAndTheWindowGoesOn) {
  dir_.WriteFile("tex/a.dds", "texture bytes");
  TForm1 form(ExeName(), dialogs_);
  // Clears the start-up error, so that only the command's own error is counted.
  dialogs_.errors.clear();
  dialogs_.folderToChoose = dir_ / "tex";

  // The hash list is still missing, so the command fails on its worker instead of at the chooser.
  form.Button2->click();  // no hash list to compare with

  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].rfind("Cannot open file \"" + (dir_ / "HashList.db") + "\". ", 0),
            0u);
  EXPECT_TRUE(dialogs_.notices.empty());
  EXPECT_FALSE(fs::exists(dir_ / "DeleteTextures.txt"));
  EXPECT_EQ(Label(form), "Current hash list: ");
  // The error came from the worker: it is shown once the progress window closed.
  EXPECT_EQ(dialogs_.progressWindows, 1);
  EXPECT_EQ(dialogs_.boxesOverProgress, 0);
}

}  // namespace
