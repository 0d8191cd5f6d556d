// Whether a path names a file, and its size, for paths of any length: the
// system's own reason where it cannot tell, never "missing" in its place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>

#include "platform/file_size.h"
#include "platform/system_error.h"
#include "platform/trash.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

struct ExistenceCase {
  const char* name;
  std::string path;  // below the test's folder
  bool exists;
  int error;  // 0: the system answered
};

TEST(FileExistsFollowingLinks, TellsMissingFromUnknownWithTheSystemsReason) {
  TempDir dir;
  dir.WriteFile("file.dds", "x");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "file.dds", dir / "link.dds");
  fs::create_symlink(dir / "gone.dds", dir / "dangling.dds");
  const ExistenceCase cases[] = {
      {"a file", "file.dds", true, 0},
      {"a link to a file", "link.dds", true, 0},
      {"a folder", "folder", false, 0},
      {"nothing", "missing.dds", false, 0},
      {"a link to nothing", "dangling.dds", false, 0},
      {"below a file", "file.dds/inner.dds", false, 0},
      {"a name longer than any file system takes", std::string(NAME_MAX + 1, 'n'), false,
       ENAMETOOLONG},
  };
  for (const ExistenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FileExistence found = FileExistsFollowingLinks(dir / c.path);
    EXPECT_EQ(found.exists, c.exists);
    EXPECT_EQ(found.failure.code, c.error);
    EXPECT_EQ(found.failure.text, c.error == 0 ? "" : SystemErrorText(c.error));
  }
}

TEST(FileExistsFollowingLinks, FindsAndSizesFilesBeyondThePathLimit) {
  TempDir dir;
  const std::string file = dir.WriteFileBeyondPathLimit("deep.dds", "deep");
  const std::string deep = file.substr(0, file.rfind('/'));
  const FileExistence found = FileExistsFollowingLinks(deep + "/deep.dds");
  EXPECT_TRUE(found.exists) << found.failure.text;
  EXPECT_FALSE(found.failure);
  EXPECT_EQ(FileSizeOrZero(deep + "/deep.dds"), 4u);
  const FileExistence missing = FileExistsFollowingLinks(deep + "/missing.dds");
  EXPECT_FALSE(missing.exists);
  EXPECT_FALSE(missing.failure) << missing.failure.text;
  // Removed through relative calls from the first folder below the test's,
  // as its path is too long for one.
  fs::remove_all(file.substr(0, file.find('/', dir.Path().size() + 1)));
}

}  // namespace
}  // namespace morvalin
