// Names as the listing gives them: every file operation reaches the entry
// the listing named, whatever the old path rules would make of the name (a
// device's name, a trailing full stop, a path past 260 characters).
#include <windows.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/duplicate_scan.h"
#include "commands/hash_list_source.h"
#include "commands/make_hash_list.h"
#include "commands/recycle_bin.h"
#include "platform/code_page.h"
#include "platform/file_stream.h"
#include "platform/system_error.h"
#include "platform/wide_text.h"
#include "platform/win32/recycle_bin_check.h"
#include "support/fake_front_end.h"
#include "support/temp_dir.h"
#include "support/trash_home.h"
#include "support/trash_request.h"

namespace morvalin {
namespace {

using testing::FakeFrontEnd;
using testing::ReadWholeFile;
using testing::RequestToTrash;
using testing::TempDir;
using testing::TrashFolder;

bool Exists(const std::string& path) {
  return GetFileAttributesW(win32::ExtendedPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The digests of "a", "b" and "c".
constexpr const char* kDigestA = "0cc175b9c0f1b6a831c399e269772661";
constexpr const char* kDigestB = "92eb5ffee6ae2fec3ad71c777531578f";
constexpr const char* kDigestC = "4a8a08f09d37b73795649038408b5f33";

TEST(Win32Names, FullPathsKeepEveryNameAsGiven) {
  const struct {
    const wchar_t* given;
    const wchar_t* full;
    const wchar_t* extended;
  } cases[] = {
      {L"C:\\t\\CON.dds", L"C:\\t\\CON.dds", L"\\\\?\\C:\\t\\CON.dds"},
      {L"C:\\t\\nul", L"C:\\t\\nul", L"\\\\?\\C:\\t\\nul"},
      {L"C:\\t\\sub.\\x.dds", L"C:\\t\\sub.\\x.dds", L"\\\\?\\C:\\t\\sub.\\x.dds"},
      {L"C:\\t\\end \\x. ", L"C:\\t\\end \\x. ", L"\\\\?\\C:\\t\\end \\x. "},
      {L"C:/t//u/./v/../w\\", L"C:\\t\\u\\w", L"\\\\?\\C:\\t\\u\\w"},
      {L"C:\\..\\t", L"C:\\t", L"\\\\?\\C:\\t"},
      {L"C:\\", L"C:\\", L"\\\\?\\C:\\"},
      {L"c:\\t\\..", L"c:\\", L"\\\\?\\c:\\"},
      {L"\\\\server\\share\\a\\..\\COM1.dds", L"\\\\server\\share\\COM1.dds",
       L"\\\\?\\UNC\\server\\share\\COM1.dds"},
      {L"\\\\?\\C:\\t\\..\\u", L"\\\\?\\C:\\t\\..\\u", L"\\\\?\\C:\\t\\..\\u"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::FullPathAsListed(c.given), c.full) << win32::Narrow(c.given);
    EXPECT_EQ(win32::ExtendedPath(std::wstring_view(c.given)), c.extended)
        << win32::Narrow(c.given);
  }
  TempDir dir;
  ASSERT_TRUE(SetCurrentDirectoryW(win32::ExtendedPath(dir.Path()).c_str()));
  EXPECT_EQ(FullPathName("aux.dds"), dir / "aux.dds");
  EXPECT_EQ(FullPathName("sub.\\x.dds"), dir / "sub.\\x.dds");
  EXPECT_EQ(FullPathName(".\\..\\" + dir.Path().substr(dir.Path().rfind('\\') + 1) + "\\a."),
            dir / "a.");
  EXPECT_EQ(FullPathName("\\t"), dir.Path().substr(0, 2) + "\\t");
  SetCurrentDirectoryW(L"C:\\");
}

TEST(Win32Names, TheShellIsHandedOnlyNamesItReadsAsGiven) {
  const struct {
    std::wstring path;
    std::optional<std::string> refusal;
  } cases[] = {
      {L"C:\\t\\a.dds", std::nullopt},
      {L"C:\\t\\console.dds", std::nullopt},
      {L"C:\\t\\com10.dds", std::nullopt},
      {L"C:\\t\\a.b.dds", std::nullopt},
      {L"\\\\server\\share\\a.dds", std::nullopt},
      {L"C:\\t\\CON.dds", kDeviceNameReason},
      {L"C:\\t\\con", kDeviceNameReason},
      {L"C:\\t\\Nul.tar.dds", kDeviceNameReason},
      {L"C:\\t\\aux .dds", kDeviceNameReason},
      {L"C:\\t\\COM1.dds", kDeviceNameReason},
      {L"C:\\t\\lpt9.dds", kDeviceNameReason},
      {L"C:\\t\\com\u00B9.dds", kDeviceNameReason},
      {L"C:\\t\\conout$.dds", kDeviceNameReason},
      {L"C:\\PRN\\a.dds", kDeviceNameReason},
      {L"\\\\server\\share\\prn.dds", kDeviceNameReason},
      {L"C:\\t\\sub.\\a.dds", kTrailingDotReason},
      {L"C:\\t\\sub \\a.dds", kTrailingDotReason},
      {L"C:\\t\\a.dds.", kTrailingDotReason},
      {L"C:\\" + std::wstring(252, L'x') + L".dds", std::nullopt},
      {L"C:\\" + std::wstring(253, L'x') + L".dds", kPathTooLongReason},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShellNameRefusal(c.path), c.refusal) << win32::Narrow(c.path);
}

// A list written by hand over the one just made stands alone: without the
// record of the folder the made one came from, no file counts as an original.
void ForgetListSource(const std::string& listsFolder) {
  DeleteFileW(win32::ExtendedPath(listsFolder + kHashListSourceFileName).c_str());
}

// Files named after devices and a folder "sub." beside "sub", as Linux
// disks, shares and archives bring them: each is found, read, listed and
// kept apart from the entry the old rules would make of its name.
class Win32OddNames : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kDeviceFiles) tree_.WriteFile(name, "a");
    tree_.WriteFile("sub.\\x.dds", "b");
    tree_.WriteFile("sub\\x.dds", "c");
    tree_.WriteFile("end \\y.dds", "b");
    tree_.WriteFile("end\\y.dds", "c");
    // The lists in a folder "lists." beside "lists": written where named.
    lists_.MakeDir("lists");
  }
  std::string ListsFolder() const { return lists_ / "lists.\\"; }

  static constexpr const char* kDeviceFiles[] = {"CON.dds", "nul.dds", "aux.dds", "com1.dds",
                                                 "LPT1.dds"};
  TempDir tree_;
  TempDir lists_;
};

TEST_F(Win32OddNames, AreFoundReadListedAndKeptApart) {
  lists_.MakeDir("lists.");
  FakeFrontEnd maker;
  MakeNewHashList(maker, tree_.Path(), ListsFolder());
  EXPECT_EQ(ReadWholeFile(ListsFolder() + "HashList.db"),
            std::string(kDigestA) + "\r\n" + kDigestC + "\r\n" + kDigestB + "\r\n");
  EXPECT_FALSE(Exists(lists_ / "lists\\HashList.db"));

  lists_.WriteFile("lists.\\HashList.db", std::string(kDigestA) + "\r\n" + kDigestB + "\r\n");
  ForgetListSource(ListsFolder());
  FakeFrontEnd tester;
  ScanForDuplicates(tester, tree_.Path(), ListsFolder(), ScanMode::Test);
  std::vector<std::string> expected;
  for (const char* name :
       {"aux.dds", "com1.dds", "CON.dds", "end \\y.dds", "LPT1.dds", "nul.dds", "sub.\\x.dds"}) {
    expected.push_back(tree_ / name);
  }
  std::string report;
  for (const std::string& line : expected) report += line + "\r\n";
  EXPECT_EQ(ReadWholeFile(ListsFolder() + "DeleteTextures.txt"), EncodeToCodePage(report));
  EXPECT_EQ(tester.warnings, std::vector<std::string>{});
}

TEST_F(Win32OddNames, GoToTheBinOnlyUnderANameThatLeadsToThem) {
  lists_.WriteFile("lists.\\HashList.db", std::string(kDigestA) + "\r\n" + kDigestB + "\r\n");
  FakeFrontEnd mover;
  ScanForDuplicates(mover, tree_.Path(), ListsFolder(), ScanMode::Move);
  // What the old rules would have taken instead stays untouched.
  EXPECT_EQ(ReadWholeFile(tree_ / "sub\\x.dds"), "c");
  EXPECT_EQ(ReadWholeFile(tree_ / "end\\y.dds"), "c");
  // A device's name cannot be handed to the shell at all: those stay.
  for (const char* name : kDeviceFiles) EXPECT_EQ(ReadWholeFile(tree_ / name), "a") << name;
  ASSERT_EQ(mover.warnings.size(), 1u);
  EXPECT_EQ(mover.warnings[0], "5 of 7 duplicates stayed in place; the first, \"" +
                                   (tree_ / "aux.dds") + "\": " + kDeviceNameReason +
                                   ". DeleteTextures.txt lists all duplicates.");
  // Folders are handed to the shell by their short names, which the bin
  // restores to the same place.
  EXPECT_FALSE(Exists(tree_ / "sub.\\x.dds"));
  EXPECT_FALSE(Exists(tree_ / "end \\y.dds"));
  EXPECT_EQ(ReadWholeFile(TrashFolder() + "\\files\\x.dds"), "b");
  EXPECT_EQ(ReadWholeFile(TrashFolder() + "\\files\\y.dds"), "b");
  EXPECT_NE(ReadWholeFile(TrashFolder() + "\\info\\x.dds.trashinfo").find("/sub./x.dds\n"),
            std::string::npos);
  EXPECT_NE(ReadWholeFile(TrashFolder() + "\\info\\y.dds.trashinfo").find("/end%20/y.dds\n"),
            std::string::npos);
}

TEST_F(Win32OddNames, OpenAsFilesAndAreReplacedAsFiles) {
  for (const char* name : kDeviceFiles) {
    TFileStream stream(tree_ / name);
    char byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 1u) << name;
    EXPECT_EQ(byte, 'a') << name;
    EXPECT_TRUE(FileExistsFollowingLinks(tree_ / name).exists) << name;
    std::string error;
    EXPECT_TRUE(Env::Default().IdentifyPath(tree_ / name, error)) << name << ": " << error;
  }
  TAtomicFileWriter writer(tree_ / "nul.dds");
  writer.Write("z", 1);
  writer.Commit();
  EXPECT_EQ(ReadWholeFile(tree_ / "nul.dds"), "z");
  const TrashResult refused = MoveToRecycleBin(RequestToTrash(tree_ / "CON.dds"));
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.reason, kDeviceNameReason);
  EXPECT_TRUE(Exists(tree_ / "CON.dds"));
}

// A path of 300 characters and more: through the hash list, the test run and
// the move.
TEST(Win32LongPaths, GoThroughEveryCommand) {
  TempDir tree;
  TempDir lists;
  std::string relative;
  while ((tree.Path() + "\\" + relative).size() < 300) relative += std::string(60, 'd') + "\\";
  const std::string deep = tree.WriteFile(relative + "long.dds", "a");
  tree.WriteFile("other.dds", "c");
  ASSERT_GE(deep.size(), 300u);
  FakeFrontEnd maker;
  MakeNewHashList(maker, tree.Path(), lists.Path() + "\\");
  EXPECT_EQ(ReadWholeFile(lists / "HashList.db"),
            std::string(kDigestA) + "\r\n" + kDigestC + "\r\n");
  lists.WriteFile("HashList.db", std::string(kDigestA) + "\r\n");
  ForgetListSource(lists.Path() + "\\");
  FakeFrontEnd tester;
  ScanForDuplicates(tester, tree.Path(), lists.Path() + "\\", ScanMode::Test);
  EXPECT_EQ(ReadWholeFile(lists / "DeleteTextures.txt"), deep + "\r\n");
  FakeFrontEnd mover;
  ScanForDuplicates(mover, tree.Path(), lists.Path() + "\\", ScanMode::Move);
  EXPECT_EQ(mover.warnings, std::vector<std::string>{});
  EXPECT_FALSE(Exists(deep));
  EXPECT_EQ(ReadWholeFile(TrashFolder() + "\\files\\long.dds"), "a");
  // Restored to where it was, under the long names.
  EXPECT_NE(ReadWholeFile(TrashFolder() + "\\info\\long.dds.trashinfo")
                .find("/" + std::string(60, 'd') + "/long.dds\n"),
            std::string::npos);
  EXPECT_EQ(ReadWholeFile(tree / "other.dds"), "c");
}

}  // namespace
}  // namespace morvalin
