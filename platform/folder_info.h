// Whether a path is a folder we can work in.
#pragma once

#include <string>

namespace morvalin {

// What opening a path as a folder found.
struct FolderLookup {
  enum class Found {
    Folder,       // a folder, links followed
    NoFolder,     // nothing is there, or something that is no folder
    Unreachable,  // may well be a folder, but the system refused (access
                  // denied on the way, a name too long, an input/output error)
  };
  Found found = Found::NoFolder;
  // When unreachable: the system's error code (errno on POSIX, the last
  // error on Windows) and its text.
  int systemCode = 0;
  std::string systemText;
};

// Opens `path` once, links followed, and says what it found; one look, so
// that the answer cannot come from two different states of the disk. A path
// of any length.
FolderLookup LookUpFolder(const std::string& path);

}  // namespace morvalin
