// The user's folders as the freedesktop base-directory rules find them.
#pragma once

#include <string>

#include "platform/common/platform_only.h"

namespace morvalin::posix {

// An absolute path from the environment, normalised; nothing when the
// variable is unset, empty or relative (the base-directory rules say to
// ignore a relative one).
std::string AbsoluteFromEnvironment(const char* name);

// $HOME when it is absolute, else the home folder of the user's entry;
// nothing when neither is.
std::string HomeFolder();

}  // namespace morvalin::posix
