/*
 * Checks MoveToRecycleBin: which paths it refuses before the trash is asked, the reason each
 * refusal carries, and that a long path reaches the trash with restore data. CountingTrash wraps
 * the default Env and logs each MoveToTrash request, so a case shows whether the trash was
 * reached.
 */
#include "commands/recycle_bin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/temp_dir.h"
#include "support/trash_home.h"
#include "support/trash_request.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::RequestToTrash;
using testing::TempDir;
using testing::TrashFolder;

// A missing name, a directory, a link to a directory and a dangling link each count as no file;
// afterwards the folder and the dangling link are still in place.
TEST(MoveToRecycleBin, RefusesWhatIsNoFileWithoutAskingTheTrash) {
  TempDir dir;
  dir.MakeDir("folder.dds");
  dir.WriteFile("target.dds", "x");
  fs::create_symlink(dir / "folder.dds", dir / "link-to-folder.dds");
  fs::create_symlink(dir / "gone", dir / "dangling.dds");
  for (const char* name : {"nothing.dds", "folder.dds", "link-to-folder.dds", "dangling.dds"}) {
    EXPECT_FALSE(MoveToRecycleBin(RequestToTrash(dir / name))) << name;
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder.dds"));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.dds"));
  EXPECT_FALSE(fs::exists(TrashFolder() + "/files/folder.dds"));
}

// Counts what reaches the trash, which refuses with a reason of its own.
class CountingTrash final : public EnvWrapper {
 public:
  CountingTrash() : EnvWrapper(Env::Default()) {}
  // Refuses with a reason of its own, so only a case that reaches the trash can report that
  // reason.
  TrashResult MoveToTrash(const TrashRequest& request) override {
    asked.push_back(request.path);
    return {false, "The trash is closed"};
  }
  std::vector<std::string> asked;
};

TEST(MoveToRecycleBin, SaysWhyAFileDidNotGo) {
  TempDir dir;
  dir.MakeDir("folder.dds");
  const std::string file = dir.WriteFile("file.dds", "x");
  const std::string broken = dir.WriteFile("line\nbreak.dds", "x");
  const struct {
    std::string path;
    std::string reason;
    bool asksTheTrash;
  } cases[] = {
      {dir / "nothing.dds", "it is no longer there as a file", false},
      {dir / "folder.dds", "it is no longer there as a file", false},
      {broken, "name holds a line break", false},
      {dir / "cr\r.dds", "name holds a line break", false},
      {file, "The trash is closed", true},
  };
  for (const auto& c : cases) {
    CountingTrash trash;
    const TrashResult result = MoveToRecycleBin(RequestToTrash(c.path), trash);
    EXPECT_FALSE(result) << c.path;
    EXPECT_EQ(result.reason, c.reason) << c.path;
    EXPECT_EQ(trash.asked.size(), c.asksTheTrash ? 1u : 0u) << c.path;
  }
  // The default trash refuses the line-break name too, so that check comes before any trash is
  // asked.
  EXPECT_TRUE(fs::exists(broken)) << "never moved, not even by the real trash";
  EXPECT_FALSE(MoveToRecycleBin(RequestToTrash(broken)));
  EXPECT_TRUE(fs::exists(broken));
}

TEST(MoveToRecycleBin, MovesFileRestorablyEvenWithVeryLongPath) {
  TempDir dir;
  // Deeper than the 254 characters a fixed source buffer would hold.
  std::string relative;
  while (relative.size() < 300) relative += "deep-folder-name/";
  // The 17-character folder name repeats 18 times, giving 306 characters before the file name.
  const std::string path = dir.WriteFile(relative + "long.dds", "x");
  ASSERT_GT(path.size(), 300u);
  EXPECT_TRUE(MoveToRecycleBin(RequestToTrash(path)));
  EXPECT_FALSE(fs::exists(path));
  // The Path= line, ending in a newline, must carry the whole original path so the item can be
  // restored.
  const std::string info = testing::ReadWholeFile(TrashFolder() + "/info/long.dds.trashinfo");
  EXPECT_NE(info.find("Path=" + path + "\n"), std::string::npos) << info;
}

}  // namespace
}  // namespace morvalin
