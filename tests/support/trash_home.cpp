#include "support/trash_home.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace morvalin::testing {

const std::string& UseTemporaryTrash() {
  static const std::string home = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "morvalin-trash-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    // The home trash serves only files on its own file system, so both
    // point at the temporary folder, next to the test trees.
    setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    setenv("HOME", pattern.c_str(), 1);
    // The cache of the programs and windows the tests run, likewise.
    setenv("XDG_CACHE_HOME", (pattern + "/.cache").c_str(), 1);
    return pattern;
  }();
  return home;
}

std::string TrashFolder() { return UseTemporaryTrash() + "/Trash"; }

TrashReplacedByAFile::TrashReplacedByAFile() : aside_(UseTemporaryTrash() + "/Trash.aside") {
  std::filesystem::remove_all(aside_);
  std::error_code ec;
  std::filesystem::rename(TrashFolder(), aside_, ec);  // there may be none yet
  std::ofstream(TrashFolder()) << "not a folder";
}

TrashReplacedByAFile::~TrashReplacedByAFile() {
  std::error_code ec;
  std::filesystem::remove_all(TrashFolder(), ec);
  std::filesystem::rename(aside_, TrashFolder(), ec);
}

}  // namespace morvalin::testing
