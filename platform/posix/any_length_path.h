// Opening a path of any length. The system refuses a path of PATH_MAX bytes
// or more in one call, although folders may nest deeper than that.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/common/platform_only.h"

namespace morvalin::posix {

// open(2) without the length limit: a path too long for one call is opened a
// piece at a time, each piece relative to the folder the previous one
// reached, so no more than two descriptors are open at once. Links are
// followed as open(2) follows them. Returns the descriptor, or -1 with errno
// set (ENAMETOOLONG only for a single name the system cannot take).
int OpenAnyLength(const std::string& path, int flags, mode_t mode = 0);

}  // namespace morvalin::posix
