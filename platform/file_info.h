// Questions about a path on disk.
#pragma once

#include <string>

namespace morvalin {

// True when `path`, links followed, is a folder.
bool IsExistingFolder(const std::string& path);

}  // namespace morvalin
