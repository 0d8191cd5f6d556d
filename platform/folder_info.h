// Whether a path is a folder we can work in.
#pragma once

#include <string>

namespace morvalin {

// True when `path`, links followed, is a folder. A path of any length.
bool IsExistingFolder(const std::string& path);

// When `path` is no folder to us although it may well be one (access
// denied on the way, a name too long, an input/output error): the system's
// reason. Empty when it is a folder, is missing or is something else.
std::string FolderUnreachableReason(const std::string& path);

}  // namespace morvalin
