// Where the running program lives.
#pragma once

#include <string>

#include "platform/path_text.h"  // ExtractFolderWithSeparator, for the folder part

namespace morvalin {

// Full path of the running executable.
std::string ExecutablePath();

}  // namespace morvalin
