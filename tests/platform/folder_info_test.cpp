// What one look at a path says: a folder (links followed), no folder at all,
// or one the system will not let us reach, with its code and words.
#include "platform/folder_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/as_nobody.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::OpenToOthers;
using testing::RunAsNobody;
using testing::TempDir;
using Found = FolderLookup::Found;

// Folds a lookup into one "kind code text" string so that each case is one comparison; the
// expected strings of reachable results end in "0 " because they carry code 0 and empty text.
std::string Describe(const FolderLookup& lookup) {
  const char* found = lookup.found == Found::Folder     ? "folder"
                      : lookup.found == Found::NoFolder ? "no folder"
                                                        : "unreachable";
  return std::string(found) + " " + std::to_string(lookup.systemCode) + " " + lookup.systemText;
}

TEST(LookUpFolder, SaysWhatIsThereWithTheSystemsReasonWhenUnreachable) {
  TempDir dir;
  dir.MakeDir("folder");
  const std::string file = dir.WriteFile("file.dds", "a");
  // One link leads to a real folder and one to a name never made, so the cases show that lookups
  // follow links.
  ASSERT_EQ(symlink((dir / "folder").c_str(), (dir / "to-folder").c_str()), 0);
  ASSERT_EQ(symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);

  // A plain file and a path below a plain file both read as no folder with code 0, not
  // unreachable. The 300-byte name is longer than a single name may be on common systems and
  // yields ENAMETOOLONG with the C library's words for it.
  const struct {
    std::string path;
    std::string seen;
  } cases[] = {
      {dir / "folder", "folder 0 "},
      {dir / "folder/", "folder 0 "},
      {dir / "to-folder", "folder 0 "},
      {dir / "missing", "no folder 0 "},
      {file, "no folder 0 "},
      {file + "/below", "no folder 0 "},
      {dir / "dangling", "no folder 0 "},
      {dir / std::string(300, 'x'),
       "unreachable " + std::to_string(ENAMETOOLONG) + " File name too long"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(LookUpFolder(c.path)), c.seen) << c.path;
}

// The locked folder is 0700 and the temporary root is opened to others, so another user reaches
// "locked" but may not search it, and cannot tell whether "inner" exists.
TEST(LookUpFolder, AFolderBehindOneWeMayNotEnterIsUnreachableNotMissing) {
  TempDir dir;
  const std::string locked = dir.MakeDir("locked");
  dir.MakeDir("locked/inner");
  OpenToOthers(dir.Path());
  ASSERT_EQ(chmod(locked.c_str(), 0700), 0);
  const auto seen = RunAsNobody([&] { return Describe(LookUpFolder(locked + "/inner")); });
  // The mode is put back before either skip below, since GTEST_SKIP returns from the test at once.
  chmod(locked.c_str(), 0755);
  // RunAsNobody gives an empty optional when no child could be run as that user.
  if (!seen) GTEST_SKIP() << "cannot run a child as user 65534 here";
  // A user who may search any folder sees the folder, which says nothing about the lookup, so that
  // is a skip rather than a failure.
  if (*seen == "folder 0 ") GTEST_SKIP() << "this user may enter any folder";
  EXPECT_EQ(*seen, "unreachable " + std::to_string(EACCES) + " Permission denied");
}

}  // namespace
}  // namespace morvalin
