// Where a file really is, links followed, judged by device and inode.
#include "platform/real_location.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Builds a tree holding the chosen folder with nested files, a folder outside it and a twin whose
// name starts like the chosen one, and records the chosen folder's identity once in SetUp for
// every test.
class RealLocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("chosen/own.dds", "x");
    dir_.WriteFile("chosen/sub/deep/own.dds", "x");
    dir_.WriteFile("outside/far.dds", "x");
    dir_.WriteFile("chosen-twin/own.dds", "x");  // a name that begins like the chosen folder's
    std::string error;
    const auto identity = IdentifyPath(dir_ / "chosen", error);
    // A fatal failure in SetUp stops the test body, so no test runs with an empty identity.
    ASSERT_TRUE(identity) << error;
    chosen_ = *identity;
  }
  // The error text is dropped here; tests that need the reason call PlaceInFolder directly.
  Placement Place(const std::string& relative) {
    std::string error;
    return PlaceInFolder(dir_ / relative, chosen_, error);
  }

  TempDir dir_;
  FileIdentity chosen_;
};

TEST_F(RealLocationTest, LinksCountByWhereTheyLead) {
  fs::create_symlink("../outside", dir_ / "chosen/folder-out");
  fs::create_symlink(dir_ / "outside", dir_ / "chosen/sub/absolute-out");
  fs::create_symlink("../outside/far.dds", dir_ / "chosen/file-out.dds");
  // A comparison of path text would put the twin inside, since its name begins with the chosen
  // one's; only the identity sets it apart.
  fs::create_symlink("../chosen-twin", dir_ / "chosen/twin");
  fs::create_symlink("sub/deep/own.dds", dir_ / "chosen/file-in.dds");
  fs::create_symlink("file-out.dds", dir_ / "chosen/chain-out.dds");
  // A link from outside back into the chosen folder makes a path written outside count as inside.
  fs::create_symlink("../chosen/sub", dir_ / "outside/back-in");
  fs::create_symlink("chosen", dir_ / "alias");
  const struct {
    const char* path;
    Placement placement;
  } cases[] = {
      {"chosen/own.dds", Placement::Inside},
      {"chosen/sub/deep/own.dds", Placement::Inside},
      {"chosen/folder-out/far.dds", Placement::Outside},
      {"chosen/sub/absolute-out/far.dds", Placement::Outside},
      {"chosen/file-out.dds", Placement::Outside},
      {"chosen/chain-out.dds", Placement::Outside},
      {"chosen/twin/own.dds", Placement::Outside},
      {"chosen/file-in.dds", Placement::Inside},
      {"chosen/sub/../own.dds", Placement::Inside},
      {"chosen/folder-out/../chosen/own.dds", Placement::Inside},  // ".." from where the link leads
      {"outside/back-in/deep/own.dds", Placement::Inside},
      {"alias/own.dds", Placement::Inside},
      {"outside/far.dds", Placement::Outside},
      {"chosen-twin/own.dds", Placement::Outside},
  };
  // Each case is judged by where its links lead, not by how its path is written.
  for (const auto& c : cases) EXPECT_EQ(Place(c.path), c.placement) << c.path;
}

// A link loop and a missing folder on the way both give Unknown, and each sets a non-empty error.
TEST_F(RealLocationTest, WhatCannotBeFollowedIsUnknownWithTheReason) {
  fs::create_symlink("loop-b.dds", dir_ / "chosen/loop-a.dds");
  fs::create_symlink("loop-a.dds", dir_ / "chosen/loop-b.dds");
  fs::create_symlink("nowhere.dds", dir_ / "chosen/dangling.dds");
  for (const char* path : {"chosen/loop-a.dds", "chosen/missing/x.dds"}) {
    std::string error;
    EXPECT_EQ(PlaceInFolder(dir_ / path, chosen_, error), Placement::Unknown) << path;
    EXPECT_FALSE(error.empty()) << path;
  }
  // A dangling link lies where the link is; there is no file behind it to move.
  std::string error;
  // Only the placement is checked for the dangling link, not its error text.
  EXPECT_EQ(PlaceInFolder(dir_ / "chosen/dangling.dds", chosen_, error), Placement::Unknown);
}

TEST_F(RealLocationTest, TheRootHoldsEverything) {
  std::string error;
  // The root's identity is taken so that every path counts as inside it.
  const auto root = IdentifyPath("/", error);
  ASSERT_TRUE(root) << error;
  EXPECT_EQ(PlaceInFolder(dir_ / "outside/far.dds", *root, error), Placement::Inside);
}

// The mounted file system has a device number of its own, yet its file is inside, so placement is
// not decided by comparing device numbers alone.
TEST_F(RealLocationTest, AFileSystemMountedInsideTheFolderIsInside) {
  const std::string mountPoint = dir_.MakeDir("chosen/mounted");
  // Mounting needs privileges the test may lack, so it skips instead of failing.
  if (mount("morvalin-test", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  dir_.WriteFile("chosen/mounted/m.dds", "x");
  EXPECT_EQ(Place("chosen/mounted/m.dds"), Placement::Inside);
  // A lazy detach unmounts before the temporary folder is removed, even if something still holds
  // the mount busy.
  umount2(mountPoint.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace morvalin
