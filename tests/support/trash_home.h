// Points the user's trash at a temporary folder for the whole test process,
// before any trash call: link it into a test with a main that calls
// UseTemporaryTrash() first.
#pragma once

#include <string>

namespace morvalin::testing {

// Sets XDG_DATA_HOME and HOME to a fresh temporary folder (the cache below
// it too) and returns it.
const std::string& UseTemporaryTrash();
// $XDG_DATA_HOME/Trash.
std::string TrashFolder();

// Puts a plain file where the trash folder is, so that every move to the
// trash fails, and puts the trash back as it was when it goes, also when the
// test fails or throws on the way.
class TrashReplacedByAFile {
 public:
  TrashReplacedByAFile();
  ~TrashReplacedByAFile();
  TrashReplacedByAFile(const TrashReplacedByAFile&) = delete;
  TrashReplacedByAFile& operator=(const TrashReplacedByAFile&) = delete;

 private:
  std::string aside_;  // where the trash waits meanwhile
};

}  // namespace morvalin::testing
