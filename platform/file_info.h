// Questions about a path on disk.
#pragma once

#include <cstdint>
#include <string>

namespace morvalin {

// True when `path`, links followed, is a folder. A path of any length.
bool IsExistingFolder(const std::string& path);

// When `path` is no folder to us although it may well be one (access
// denied on the way, a name too long, an input/output error): the system's
// reason. Empty when it is a folder, is missing or is something else.
std::string FolderUnreachableReason(const std::string& path);

}  // namespace morvalin

namespace morvalin {

// Size in bytes of the file at `path` (links followed), or 0 when it cannot
// be examined.
uint64_t FileSizeOrZero(const std::string& path);

// True when the folder lies on a rotating disk, where parallel reads would
// make the heads seek back and forth. False when it cannot be told.
bool IsOnRotationalDisk(const std::string& folder);

// Number of processor cores this process may use (at least 1).
unsigned UsableCores();

}  // namespace morvalin
