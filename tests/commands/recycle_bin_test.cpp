#include "commands/recycle_bin.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "support/trash_home.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TrashFolder;

TEST(MoveToRecycleBin, RefusesWhatIsNoFileWithoutAskingTheTrash) {
  TempDir dir;
  dir.MakeDir("folder.dds");
  dir.WriteFile("target.dds", "x");
  fs::create_symlink(dir / "folder.dds", dir / "link-to-folder.dds");
  fs::create_symlink(dir / "gone", dir / "dangling.dds");
  for (const char* name : {"nothing.dds", "folder.dds", "link-to-folder.dds", "dangling.dds"}) {
    EXPECT_FALSE(MoveToRecycleBin(dir / name)) << name;
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder.dds"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.dds"));
  EXPECT_FALSE(fs::exists(TrashFolder() + "/files/folder.dds"));
}

TEST(MoveToRecycleBin, MovesFileRestorablyEvenWithVeryLongPath) {
  TempDir dir;
  // Deeper than the 254 characters a fixed source buffer would hold.
  std::string relative;
  while (relative.size() < 300) relative += "deep-folder-name/";
  const std::string path = dir.WriteFile(relative + "long.dds", "x");
  ASSERT_GT(path.size(), 300u);
  EXPECT_TRUE(MoveToRecycleBin(path));
  EXPECT_FALSE(fs::exists(path));
  const std::string info = testing::ReadWholeFile(TrashFolder() + "/info/long.dds.trashinfo");
  EXPECT_NE(info.find("Path=" + path + "\n"), std::string::npos) << info;
}

}  // namespace
}  // namespace morvalin
