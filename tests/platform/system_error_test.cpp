#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/program_folder.h"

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

TEST(ProgramFolder, FolderEndsInOneSeparator) {
  EXPECT_EQ(ExtractFolderWithSeparator("/opt/morvalin/morvalin"), "/opt/morvalin/");
  EXPECT_EQ(ExtractFolderWithSeparator("/morvalin"), "/");
  const std::string exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "platform_tests");
}

}  // namespace
}  // namespace morvalin
