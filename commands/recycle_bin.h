#pragma once

#include <string>

#include "platform/env.h"

namespace morvalin {

// True when `path` holds a carriage return or a line feed: such a name would
// pass for several lines in a list file, so it is never listed nor moved.
bool HoldsLineBreak(const std::string& path);

// Moves one file to the recycle bin: the file the request names, if it is
// still the file read and inside the chosen folder. Not moved, with the
// reason, when the path names nothing, a folder or a link whose target is
// missing, holds a line break, or when the trash refuses it.
TrashResult MoveToRecycleBin(const TrashRequest& request, Env& env = Env::Default());

}  // namespace morvalin
