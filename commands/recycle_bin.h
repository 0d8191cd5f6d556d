#pragma once

#include <string>

namespace morvalin {

// Moves one file to the recycle bin. False when the path names nothing, a
// folder or a link whose target is missing, or when the trash refuses it.
bool MoveToRecycleBin(const std::string& path);

}  // namespace morvalin
