#include "platform/system_error.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>

#include "platform/program_folder.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

TEST(SystemErrorText, HasNoTrailingFullStopBlankOrControl) {
  for (int code : {ENOENT, EACCES, ENOSPC, EISDIR}) {
    const std::string text = SystemErrorText(code);
    ASSERT_FALSE(text.empty());
    const char last = text.back();
    EXPECT_NE(last, '.');
    EXPECT_NE(last, ' ');
    EXPECT_GE(static_cast<unsigned char>(last), 0x20);
  }
}

TEST(FullPathName, FoldsDotsAndDoubledSeparators) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"/a/b/c.txt", "/a/b/c.txt"},
      {"/a//b/./c.txt", "/a/b/c.txt"},
      {"/a/x/../b", "/a/b"},
      {"/../a", "/a"},
      {"/", "/"},
      {"/a/b/", "/a/b/"},
  };
  for (const auto& c : cases) EXPECT_EQ(FullPathName(c.in), c.out) << c.in;
  // A relative name is taken from the current folder.
  const std::string relative = FullPathName("HashList.db");
  EXPECT_EQ(relative.front(), '/');
  EXPECT_EQ(relative.substr(relative.size() - 12), "/HashList.db");
}

// A ".." after a link goes where the system goes: to the parent of the
// link's target (ls, find and cd agree), not back to the folder holding the
// link. Links without a ".." after them are kept as written.
TEST(FullPathName, TakesDotDotAfterALinkAsTheSystemDoes) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  const std::string& t = dir.Path();
  fs::create_directories(t + "/real/sub");
  fs::create_directories(t + "/plain");
  fs::create_directory_symlink("real/sub", t + "/L");
  fs::create_directory_symlink("L", t + "/chain");
  fs::create_directory_symlink("real/sub/..", t + "/dots");
  fs::create_directory_symlink(t + "/real/sub", t + "/absolute");
  fs::create_directory_symlink("loop", t + "/loop");
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {t + "/L/../tree", t + "/real/tree"},
      {t + "/L/./../tree/", t + "/real/tree/"},
      {t + "/L", t + "/L"},
      {t + "/L/x", t + "/L/x"},
      {t + "/L/x/../y", t + "/L/y"},
      {t + "/L/../../up", t + "/up"},
      {t + "/chain/../tree", t + "/real/tree"},
      {t + "/dots/../tree", t + "/tree"},
      {t + "/absolute/../tree", t + "/real/tree"},
      {t + "/plain/../tree", t + "/tree"},
      {t + "/missing/../tree", t + "/tree"},
      {t + "/loop/../tree", t + "/tree"},
  };
  for (const auto& c : cases) EXPECT_EQ(FullPathName(c.in), c.out) << c.in;

  // Beyond the system's path limit, one call cannot take the path.
  int folder = open(t.c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  std::string deep = t;
  const std::string name(200, 'd');
  while (deep.size() < PATH_MAX + 200) {
    ASSERT_EQ(mkdirat(folder, name.c_str(), 0700), 0);
    const int next = openat(folder, name.c_str(), O_PATH | O_DIRECTORY);
    close(folder);
    folder = next;
    ASSERT_GE(folder, 0);
    deep += "/" + name;
  }
  ASSERT_EQ(mkdirat(folder, "a", 0700), 0);
  ASSERT_EQ(symlinkat("a/b", folder, "L"), 0);
  close(folder);
  EXPECT_EQ(FullPathName(deep + "/L/../x"), deep + "/a/x");
  EXPECT_EQ(FullPathName(deep + "/L/y/.."), deep + "/L");
  // Removed through relative calls, as its path is too long for one.
  fs::remove_all(t + "/" + name);
}

TEST(ProgramFolder, FolderEndsInOneSeparator) {
  EXPECT_EQ(ExtractFolderWithSeparator("/opt/morvalin/morvalin"), "/opt/morvalin/");
  EXPECT_EQ(ExtractFolderWithSeparator("/morvalin"), "/");
  const std::string exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "platform_tests");
}

}  // namespace
}  // namespace morvalin
