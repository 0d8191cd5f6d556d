/*
 * Tests the string helpers for paths: adding and dropping trailing separators, the length of a
 * path's root, joining a folder and a name, and splitting a path into folder and name. Cases are
 * written with "/" and passed through P so that the same tables run with the platform's separator;
 * Windows-only checks cover drive roots and a doubly separated drive root.
 */
#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace morvalin {
namespace {

// The cases are written with "/" and read with the platform's separator.
std::string P(std::string text) {
  for (char& c : text) {
    if (c == '/') c = kPathSeparator;
  }
  return text;
}

TEST(PathText, TrailingSeparatorsComeAndGoButARootStays) {
  struct Case {
    const char* path;
    const char* with;
    const char* without;
  };
  // A root is never stripped below one separator, so "//" becomes "/", while the empty path gains
  // a separator and so becomes "/".
  const Case cases[] = {
      {"/a/b", "/a/b/", "/a/b"},
      {"/a/b/", "/a/b/", "/a/b"},
      {"/a/b//", "/a/b//", "/a/b"},
      {"/", "/", "/"},
      {"//", "//", "/"},
      {"a/", "a/", "a"},
      {"", "/", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithTrailingSeparator(P(c.path)), P(c.with)) << c.path;
    EXPECT_EQ(WithoutTrailingSeparator(P(c.path)), P(c.without)) << c.path;
  }
#ifdef _WIN32
  EXPECT_EQ(WithoutTrailingSeparator("C:\\"), "C:\\");
  // Only the extra separator goes: the three-character drive root "C:\" stays whole.
  EXPECT_EQ(WithoutTrailingSeparator("C:\\\\"), "C:\\");
  EXPECT_EQ(WithoutTrailingSeparator("C:\\a\\"), "C:\\a");
  EXPECT_EQ(RootLength("C:\\a"), 3u);
  EXPECT_EQ(RootLength("C:a"), 2u);
  // A path beginning with two backslashes counts only its first one as root.
  EXPECT_EQ(RootLength("\\\\server\\share"), 1u);
#endif
  EXPECT_EQ(RootLength(P("/a")), 1u);
  EXPECT_EQ(RootLength("a"), 0u);
}

TEST(PathText, JoinsAndSplitsWithoutDoublingTheSeparator) {
  EXPECT_EQ(JoinPath(P("/a"), "b.dds"), P("/a/b.dds"));
  EXPECT_EQ(JoinPath(P("/a/"), "b.dds"), P("/a/b.dds"));
  // A folder that is the root already ends in its separator, so none is added.
  EXPECT_EQ(JoinPath(P("/"), "b.dds"), P("/b.dds"));
  EXPECT_EQ(JoinPath("", "b.dds"), "b.dds");

  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  };
  // A bare name gets "." as its folder, and a path ending in a separator gets an empty name, with
  // that separator dropped from the folder.
  const Case cases[] = {
      {"/a/b/c.dds", "/a/b", "c.dds"}, {"/c.dds", "/", "c.dds"}, {"c.dds", ".", "c.dds"},
      {"a/c.dds", "a", "c.dds"},       {"/a/", "/a", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderPartOf(P(c.path)), P(c.folder)) << c.path;
    EXPECT_EQ(NamePartOf(P(c.path)), c.name) << c.path;
    // The round trip is checked only where the split inverts: not for an empty name, nor for the
    // "." folder given to a bare name, whose join would not give the bare name back.
    if (*c.name != '\0' && std::string(c.folder) != ".") {
      EXPECT_EQ(JoinPath(FolderPartOf(P(c.path)), NamePartOf(P(c.path))), P(c.path));
    }
  }
#ifdef _WIN32
  EXPECT_EQ(FolderPartOf("C:\\c.dds"), "C:\\");
  EXPECT_EQ(JoinPath("C:\\", "c.dds"), "C:\\c.dds");
#endif
}

}  // namespace
}  // namespace morvalin
