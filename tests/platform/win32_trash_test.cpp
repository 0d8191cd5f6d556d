// The recycle-bin removal through SHFileOperationW. Wine carries it out in
// the freedesktop trash, which the test main has moved to a temporary
// folder.
#include <windows.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <optional>
#include <string>

#include "commands/recycle_bin.h"
#include "platform/trash.h"
#include "platform/wide_text.h"
#include "platform/win32/held_folders.h"
#include "platform/win32/recycle_bin_check.h"
#include "support/temp_dir.h"
#include "support/trash_home.h"
#include "support/trash_request.h"

namespace morvalin {
namespace {

using testing::ReadWholeFile;
using testing::RequestToTrash;
using testing::TempDir;
using testing::TrashFolder;

bool Exists(const std::string& path) {
  return GetFileAttributesW(win32::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(Win32RecycleBin, MovesFilesAndRefusesWhatIsNoFile) {
  TempDir dir;
  const struct {
    std::string name;
    std::string content;
  } files[] = {
      {"dup.dds", "a"},
      {"\xCE\xA9\xD0\x96 \xE2\x82\xAC.dds", "outside the code page"},  // "ΩЖ €.dds"
  };
  for (const auto& file : files) {
    const std::string path = dir.WriteFile(file.name, file.content);
    EXPECT_TRUE(MoveToRecycleBin(RequestToTrash(path))) << path;
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(ReadWholeFile(TrashFolder() + "\\files\\" + file.name), file.content) << file.name;
    EXPECT_TRUE(Exists(TrashFolder() + "\\info\\" + file.name + ".trashinfo"));
  }
  const std::string folder = dir.MakeDir("folder.dds");
  EXPECT_FALSE(FileExistsFollowingLinks(folder).exists);
  EXPECT_FALSE(MoveToRecycleBin(RequestToTrash(folder)));
  EXPECT_TRUE(Exists(folder));
  EXPECT_FALSE(MoveToRecycleBin(RequestToTrash(dir / "missing.dds")));
  EXPECT_FALSE(MoveToRecycleBin(RequestToTrash(dir / "no\\such\\folder.dds")));
}

TEST(Win32RecycleBin, FullPathsLongerThan254CharactersStillGo) {
  TempDir dir;
  const std::string deep = dir.MakeDir(std::string(100, 's'));
  for (const size_t length : {254u, 255u, 300u}) {
    const std::string prefix = (length > 260 ? deep : dir.Path()) + "\\";
    std::string name = "long" + std::to_string(length) + "-";
    name += std::string(length - prefix.size() - name.size() - 4, 'x') + ".dds";
    const std::string path = prefix + name;
    ASSERT_EQ(path.size(), length);
    dir.WriteFile(path.substr(dir.Path().size() + 1), "long");
    const TrashResult result = MoveToRecycleBin(RequestToTrash(path));
    EXPECT_TRUE(result) << length << ": " << result.reason;
    EXPECT_FALSE(Exists(path)) << length;
    EXPECT_EQ(ReadWholeFile(TrashFolder() + "\\files\\" + name), "long") << length;
  }
}

// Only a fixed drive whose recycle bin answers, keeps what it is given and
// has room for the file is handed the file; the shell would delete the rest
// for good.
TEST(Win32RecycleBin, FilesTheBinWouldNotTakeAreRefusedBeforeTheShellIsAsked) {
  const uint64_t mb = uint64_t{1} << 20;
  const struct {
    const char* what;
    RecycleBinFacts facts;
    std::optional<std::string> refusal;
  } cases[] = {
      {"fixed drive", {DRIVE_FIXED, true, false, std::nullopt, 5 * mb}, std::nullopt},
      {"fixed drive, file within the bin's size",
       {DRIVE_FIXED, true, false, 5, 5 * mb},
       std::nullopt},
      {"network share", {DRIVE_REMOTE, true, false, std::nullopt, 1}, kNoBinReason},
      {"removable drive", {DRIVE_REMOVABLE, true, false, std::nullopt, 1}, kNoBinReason},
      {"drive of unknown kind", {DRIVE_UNKNOWN, false, false, std::nullopt, 1}, kNoBinReason},
      {"bin that does not answer", {DRIVE_FIXED, false, false, std::nullopt, 1}, kNoBinReason},
      {"bin set to delete at once",
       {DRIVE_FIXED, true, true, std::nullopt, 1},
       kDeletesAtOnceReason},
      {"file larger than the bin", {DRIVE_FIXED, true, false, 5, 5 * mb + 1}, kTooLargeReason},
  };
  for (const auto& c : cases) EXPECT_EQ(RecycleRefusal(c.facts), c.refusal) << c.what;
}

TEST(Win32RecycleBin, TheTestFoldersDriveHasABinThatTakesTheFile) {
  // Under Wine the drive of the temporary folder is a fixed drive whose bin
  // is the freedesktop trash; a file there goes (see the tests above).
  TempDir dir;
  const std::string path = dir.WriteFile("probe.dds", "x");
  const std::wstring root = win32::Widen(dir.Path().substr(0, 3));
  EXPECT_EQ(GetDriveTypeW(root.c_str()), static_cast<UINT>(DRIVE_FIXED));
  SHQUERYRBINFO bin{};
  bin.cbSize = sizeof bin;
  EXPECT_TRUE(SUCCEEDED(SHQueryRecycleBinW(root.c_str(), &bin)));
  EXPECT_TRUE(MoveToTrash(RequestToTrash(path)));
}

// While the shell moves a file, no folder on its way can be renamed, so the
// path it is handed leads where the checks looked; a folder link on the way
// is held as well as the folder it leads to.
TEST(Win32RecycleBin, FoldersOnTheWayAreHeldAgainstRenaming) {
  TempDir dir;
  const std::string path = dir.WriteFile("chosen\\sub\\a.dds", "x");
  std::string reason;
  win32::HeldFolders outside;
  EXPECT_FALSE(outside.Hold(win32::Widen(dir / "chosen"), win32::Widen(dir / "a.dds"), reason));
  EXPECT_EQ(reason, kOutsideFolderReason);
  const auto rename = [&](const std::string& from, const std::string& to) {
    return MoveFileW(win32::Widen(dir / from).c_str(), win32::Widen(dir / to).c_str()) != FALSE;
  };
  {
    win32::HeldFolders held;
    ASSERT_TRUE(held.Hold(win32::Widen(dir / "chosen"), win32::Widen(path), reason)) << reason;
    EXPECT_FALSE(held.ThroughLink());
    if (rename("chosen\\sub", "chosen\\sub.away")) {
      rename("chosen\\sub.away", "chosen\\sub");
      GTEST_SKIP() << "this system renames a folder held without delete sharing (Wine does): "
                      "only Windows shows the hold";
    }
    EXPECT_FALSE(rename("chosen", "chosen.away"));
  }
  EXPECT_TRUE(rename("chosen\\sub", "chosen\\sub.away")) << "let go once the move is done";
}

// The chosen folder's path names another folder by the time of the move:
// the file stays.
TEST(Win32RecycleBin, NothingGoesFromAChosenFolderReplacedDuringTheRun) {
  TempDir dir;
  const std::string path = dir.WriteFile("chosen\\a.dds", "x");
  TrashRequest request = RequestToTrash(path);
  request.chosenFolderId.inode ^= 1;
  const TrashResult result = MoveToTrash(request);
  EXPECT_FALSE(result);
  EXPECT_EQ(result.reason, kChosenFolderReplacedReason);
  EXPECT_TRUE(Exists(path));
}

TEST(Win32RecycleBin, FileHeldOpenStillExists) {
  TempDir dir;
  const std::string path = dir.WriteFile("held.dds", "x");
  const HANDLE held = CreateFileW(win32::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(FileExistsFollowingLinks(path).exists);
  CloseHandle(held);
}

}  // namespace
}  // namespace morvalin
