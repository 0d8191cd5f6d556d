// Questions about a path on disk.
#pragma once

#include <cstdint>
#include <string>

namespace morvalin {

// True when `path`, links followed, is a folder.
bool IsExistingFolder(const std::string& path);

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
