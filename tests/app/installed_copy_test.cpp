// The window of an installed copy, whose folder it may not write: the lists
// live in the user's data folder and the chooser opens in the home folder.

#include <gtest/gtest.h>

#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "fake_dialogs.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using morvalin::app::testing::FakeDialogs;
using morvalin::testing::ReadWholeFile;
using morvalin::testing::TempDir;

// Points HOME and XDG_DATA_HOME at a fresh temporary home and takes every write bit off the
// program folder, so any attempt by the window to write beside the executable fails instead of
// passing unnoticed.
class InstalledCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedHome_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    savedDataHome_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("HOME", home_.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    // The folder must exist before its permissions can be changed.
    fs::create_directories(program_);
    fs::permissions(program_,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  void TearDown() override {
    setenv("HOME", savedHome_.c_str(), 1);
    setenv("XDG_DATA_HOME", savedDataHome_.c_str(), 1);
  }

  TempDir root_, home_;
  // These initialisers use root_ and home_, which works only because those two members are
  // declared above and so are constructed first.
  std::string program_ = root_ / "usr/bin";
  // Ends in a slash so that file names can be appended directly, as in lists_ + "HashList.db".
  std::string lists_ = home_ / "data/morvalin/";
  FakeDialogs dialogs_;

 private:
  std::string savedHome_, savedDataHome_;
};

TEST_F(InstalledCopyTest, FirstStartNamesTheHashListInTheUsersDataFolderAndCreatesNothing) {
  TForm1 form(program_ + "/morvalin", dialogs_);

  // No list exists yet, so start-up reports exactly one error; the rfind(prefix, 0) == 0 form
  // checks that the message begins with the data-folder path.
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].rfind("Cannot open file \"" + lists_ + "HashList.db\". ", 0), 0u)
      << dialogs_.errors[0];
  EXPECT_EQ(form.Label1->text().toStdString(), "Current hash list: ");
  EXPECT_EQ(AppPath, program_ + "/") << "the program folder stays the executable's";
  // Reporting the missing list must not create the data folder as a side effect.
  EXPECT_FALSE(fs::exists(home_ / "data")) << "start-up only reads";
}

TEST_F(InstalledCopyTest, CommandsOpenTheChooserAtHomeAndWriteTheListsToTheDataFolder) {
  const std::string texture = root_.WriteFile("tex/a.dds", "texture bytes");
  TForm1 form(program_ + "/morvalin", dialogs_);
  // Drops the start-up error about the missing list, so that only errors from the two commands are
  // checked.
  dialogs_.errors.clear();
  dialogs_.folderToChoose = root_ / "tex";

  form.Button1->click();
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_EQ(form.Label1->text().toStdString(), "Current hash list: 1 records");
  // A single record of 34 bytes fits a 32-character digest followed by "\r\n".
  EXPECT_EQ(fs::file_size(lists_ + "HashList.db"), 34u);

  form.Button2->click();
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0];
  EXPECT_EQ(ReadWholeFile(lists_ + "DeleteTextures.txt"), texture + "\r\n");

  // Both commands opened the chooser at the home folder, with its trailing slash, and not at the
  // program folder.
  EXPECT_EQ(dialogs_.chooserStarts, std::vector<std::string>(2, home_.Path() + "/"));
  EXPECT_TRUE(fs::is_empty(program_));
}

}  // namespace
