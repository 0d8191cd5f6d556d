// The directory chooser: its settings, the folder it opens at and the path it
// hands back.

#include "app/folder_chooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "support/temp_dir.h"

namespace {

using morvalin::app::ChooseExistingFolder;
using morvalin::app::ConfigureFolderDialog;
using morvalin::app::DialogStartFolder;
using morvalin::app::FolderFromSelection;
using morvalin::testing::TempDir;

TEST(FolderChooserTest, OpensAtTheFolderWithoutItsTrailingSeparator) {
  EXPECT_EQ(DialogStartFolder("/opt/morvalin/"), "/opt/morvalin");
  EXPECT_EQ(DialogStartFolder("/"), "/");
  EXPECT_EQ(DialogStartFolder("/T\xc3\xabx/"), QString::fromUtf8("/T\xc3\xabx"));
  // Qt cannot name a folder that is not valid UTF-8: open at the nearest
  // ancestor it can name instead of at a wrong folder.
  EXPECT_EQ(DialogStartFolder("/opt/bad\xff/sub/"), "/opt");
  EXPECT_EQ(DialogStartFolder("/bad\xff/"), "/");
}

TEST(FolderChooserTest, HandsBackAnAbsolutePathWithoutTrailingSeparator) {
  EXPECT_EQ(FolderFromSelection("/opt/morvalin/"), "/opt/morvalin");
  EXPECT_EQ(FolderFromSelection("/opt/./a/../morvalin"), "/opt/morvalin");
  EXPECT_EQ(FolderFromSelection("/"), "/");
  EXPECT_EQ(FolderFromSelection(QString::fromUtf8("/T\xc3\xabx")), "/T\xc3\xabx");
}

TEST(FolderChooserTest, IsADirectoryChooserThatCannotChangeTheDisk) {
  TempDir dir;
  QFileDialog dialog;
  ConfigureFolderDialog(dialog, dir.Path() + "/");

  EXPECT_EQ(dialog.windowTitle(), "Select Directory");
  EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
  EXPECT_TRUE(dialog.testOption(QFileDialog::ReadOnly));
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog.directory().absolutePath().toStdString(), dir.Path());

  dialog.show();
  auto* newFolder = dialog.findChild<QToolButton*>("newFolderButton");
  ASSERT_NE(newFolder, nullptr);
  EXPECT_FALSE(newFolder->isVisible());
  EXPECT_FALSE(newFolder->isEnabled());
}

// QFileDialog hides its accept(); the dialog's own is the same virtual.
void Accept(QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); }

// Runs ChooseExistingFolder with `answer` applied to the dialog once it is up.
std::optional<std::string> ChooseAnswering(const std::string& start,
                                           const std::function<void(QFileDialog&)>& answer) {
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    answer(*dialog);
  });
  return ChooseExistingFolder(start);
}

TEST(FolderChooserTest, OkReturnsTheOpenFolderAndCancelReturnsNothing) {
  TempDir dir;
  const std::string folder = dir.MakeDir("T\xc3\xabxtures");

  EXPECT_EQ(ChooseAnswering(folder + "/", [](QFileDialog& d) { Accept(d); }), folder);
  EXPECT_EQ(ChooseAnswering(folder + "/", [](QFileDialog& d) { d.reject(); }), std::nullopt);
}

TEST(FolderChooserTest, ANameThatDoesNotExistIsNotAccepted) {
  TempDir dir;
  bool stillOpen = false;
  const auto chosen = ChooseAnswering(dir.Path() + "/", [&](QFileDialog& d) {
    d.selectFile(QString::fromStdString(dir / "missing"));
    // Qt answers an unknown folder with a warning box; close it, then give up.
    QTimer::singleShot(0, [&] {
      if (auto* warning = QApplication::activeModalWidget(); warning && warning != &d)
        warning->close();
      stillOpen = d.isVisible();
      d.reject();
    });
    Accept(d);
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(chosen, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

}  // namespace
