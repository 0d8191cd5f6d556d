// The user's trash (recycle bin).
#pragma once

#include <string>

namespace morvalin {

// True when `path`, links followed, names something that is not a folder.
bool FileExistsFollowingLinks(const std::string& path);

// Moves the file to the user's trash so that it can be restored to where it
// was. True exactly when the file went to the trash. Raises nothing.
bool MoveToTrash(const std::string& path);

}  // namespace morvalin
