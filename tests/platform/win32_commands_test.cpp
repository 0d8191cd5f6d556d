// The commands end to end on Windows: backslash paths in the report, a name
// the code page cannot hold found, digested and moved exactly.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/duplicate_scan.h"
#include "commands/make_hash_list.h"
#include "commands/texts.h"
#include "platform/code_page.h"
#include "platform/env.h"
#include "platform/errors.h"
#include "platform/wide_text.h"
#include "support/fake_front_end.h"
#include "support/temp_dir.h"
#include "support/trash_home.h"

namespace morvalin {
namespace {

using testing::FakeFrontEnd;
using testing::ReadWholeFile;
using testing::TempDir;

bool Exists(const std::string& path) {
  return GetFileAttributesW(win32::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

const std::string kOutsideName = "\xCE\xA9\xD0\x96.dds";  // "ΩЖ.dds"

class Win32Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    source_.WriteFile("one.dds", "a");
    source_.WriteFile("Sub\\two.DDS", "abc");
    tree_.WriteFile("copy.dds", "abc");
    tree_.WriteFile("Deep\\" + kOutsideName, "a");
    tree_.WriteFile("other.dds", "message digest");
  }
  // The folder of the hash list and the report.
  std::string ListsFolder() const { return data_.Path() + "\\"; }

  TempDir data_;
  TempDir source_;
  TempDir tree_;
};

TEST_F(Win32Commands, HashListThenTestRunThenMove) {
  FakeFrontEnd maker;
  MakeNewHashList(maker, source_.Path(), ListsFolder());
  EXPECT_EQ(ReadWholeFile(ListsFolder() + "HashList.db"),
            "0cc175b9c0f1b6a831c399e269772661\r\n900150983cd24fb0d6963f7d28e17f72\r\n");
  EXPECT_EQ(maker.statusTexts, std::vector<std::string>{"Current hash list: 2 records"});

  const std::string outside = tree_ / ("Deep\\" + kOutsideName);
  const std::string expectedReport =
      EncodeToCodePage((tree_ / "copy.dds") + "\r\n" + outside + "\r\n");
  FakeFrontEnd tester;
  ScanForDuplicates(tester, tree_.Path(), ListsFolder(), ScanMode::Test);
  EXPECT_EQ(ReadWholeFile(ListsFolder() + "DeleteTextures.txt"), expectedReport);
  EXPECT_EQ(tester.notices, std::vector<std::string>{"Done! DeleteTextures.txt was created"});
  EXPECT_TRUE(Exists(outside));

  FakeFrontEnd mover;
  ScanForDuplicates(mover, tree_.Path() + "\\", ListsFolder(), ScanMode::Move);
  EXPECT_EQ(ReadWholeFile(ListsFolder() + "DeleteTextures.txt"), expectedReport)
      << "no doubled backslash";
  EXPECT_FALSE(Exists(outside));
  EXPECT_FALSE(Exists(tree_ / "copy.dds"));
  EXPECT_TRUE(Exists(tree_ / "other.dds"));
  EXPECT_EQ(ReadWholeFile(testing::TrashFolder() + "\\files\\" + kOutsideName), "a");
}

// A tree without textures never loses the list it replaces: the previous
// one goes to the recycle bin first. And the textures a list was made from
// are never moved by a run over their folder.
TEST_F(Win32Commands, AnEmptyListKeepsThePreviousOneAndTheOriginalsStay) {
  FakeFrontEnd maker;
  MakeNewHashList(maker, source_.Path(), ListsFolder());
  const std::string list = ReadWholeFile(ListsFolder() + "HashList.db");

  FakeFrontEnd refused;
  EXPECT_THROW(ScanForDuplicates(refused, source_.Path(), ListsFolder(), ScanMode::Move),
               Exception);
  EXPECT_TRUE(Exists(source_ / "one.dds"));

  TempDir empty;
  FakeFrontEnd again;
  MakeNewHashList(again, empty.Path(), ListsFolder());
  EXPECT_EQ(ReadWholeFile(ListsFolder() + "HashList.db"), "");
  EXPECT_EQ(again.warnings, std::vector<std::string>{PreviousListTrashedText(empty.Path(), 2)});
  EXPECT_EQ(ReadWholeFile(testing::TrashFolder() + "\\files\\HashList.db"), list);
}

// A bin that refuses: the file stays, is listed and is counted with the
// reason, and nothing is deleted.
TEST_F(Win32Commands, WhatTheBinRefusesStaysListedAndCounted) {
  class RefusingBin final : public EnvWrapper {
   public:
    RefusingBin() : EnvWrapper(Env::Default()) {}
    TrashResult MoveToTrash(const TrashRequest&) override {
      return {false, "its drive has no recycle bin"};
    }
  } env;
  data_.WriteFile("HashList.db", "900150983cd24fb0d6963f7d28e17f72\r\n");
  FakeFrontEnd mover;
  ScanForDuplicates(mover, tree_.Path(), ListsFolder(), ScanMode::Move, {}, env);
  EXPECT_TRUE(Exists(tree_ / "copy.dds"));
  EXPECT_EQ(ReadWholeFile(ListsFolder() + "DeleteTextures.txt"),
            EncodeToCodePage((tree_ / "copy.dds") + "\r\n"));
  EXPECT_EQ(mover.notices, std::vector<std::string>{"Done! DeleteTextures.txt was created"});
  EXPECT_EQ(mover.warnings,
            std::vector<std::string>{
                "1 of 1 duplicate stayed in place; the first, \"" + (tree_ / "copy.dds") +
                "\": its drive has no recycle bin. DeleteTextures.txt lists all "
                "duplicates."});
}

// A folder link (a junction or symbolic link) inside the chosen folder that
// leads out of it: what lies behind it stays.
TEST_F(Win32Commands, WhatAFolderLinkLeadsOutToStays) {
  data_.WriteFile("HashList.db", "900150983cd24fb0d6963f7d28e17f72\r\n");
  const std::string link = tree_ / "linked";
  if (!CreateSymbolicLinkW(win32::Widen(link).c_str(), win32::Widen(source_ / "Sub").c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY)) {
    GTEST_SKIP() << "no folder links here (error " << GetLastError() << ")";
  }
  const std::string behind = link + "\\two.DDS";
  FakeFrontEnd tester;
  ScanForDuplicates(tester, tree_.Path(), ListsFolder(), ScanMode::Test);
  if (ReadWholeFile(ListsFolder() + "DeleteTextures.txt").find(behind) == std::string::npos) {
    GTEST_SKIP() << "the search does not pass through this kind of link here";
  }
  FakeFrontEnd mover;
  ScanForDuplicates(mover, tree_.Path(), ListsFolder(), ScanMode::Move);
  EXPECT_TRUE(Exists(source_ / "Sub\\two.DDS")) << "the reference tree stays whole";
  EXPECT_FALSE(Exists(tree_ / "copy.dds"));
  ASSERT_EQ(mover.warnings.size(), 1u);
  EXPECT_EQ(mover.warnings[0], "1 of 2 duplicates stayed in place; the first, \"" + behind +
                                   "\": it is reached through the folder link " + link +
                                   ", which leads to " + (source_ / "Sub") +
                                   ". DeleteTextures.txt lists all duplicates.");
}

}  // namespace
}  // namespace morvalin
