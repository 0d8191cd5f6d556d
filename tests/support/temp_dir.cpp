/*
 * Creates a uniquely named folder under the system temporary folder for one test and removes it
 * with all its contents on destruction. Before removing it, the owner gets full rights on every
 * folder below it, so read-only folders do not stop the removal. The helpers build paths under it,
 * write files and make folders, one file nested deeper than PATH_MAX among them.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace morvalin::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "morvalin-test-XXXXXX").string();
  // On failure the test is only marked failed; construction goes on and the pattern string is kept
  // as the path.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restore write permission on anything a test made read-only first.
  for (auto it = fs::recursive_directory_iterator(
           path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinked folders are skipped so that permissions outside the tree are not changed.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

std::string TempDir::WriteFile(std::string_view relative, std::string_view content) const {
  std::string full = *this / relative;
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << full;
  return full;
}

std::string TempDir::WriteFileBeyondPathLimit(std::string_view name,
                                              std::string_view content) const {
  std::string deep = path_;
  const std::string folder(200, 'd');
  int fd = open(deep.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
  // Each round adds 201 characters, and the loop stops at the first depth past PATH_MAX. With a
  // PATH_MAX of 4096 and a 30-character base, that happens after 21 folders: 30 + 20·201 = 4050
  // still passes, while 4251 does not.
  while (fd >= 0 && deep.size() <= PATH_MAX) {
    EXPECT_EQ(mkdirat(fd, folder.c_str(), 0755), 0);
    const int next = openat(fd, folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    close(fd);
    fd = next;
    deep += "/" + folder;
  }
  const std::string file(name);
  const int out = openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_EQ(write(out, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(out);
  close(fd);
  return deep + "/" + file;
}

std::string TempDir::MakeDir(std::string_view relative) const {
  std::string full = *this / relative;
  fs::create_directories(full);
  return full;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace morvalin::testing
