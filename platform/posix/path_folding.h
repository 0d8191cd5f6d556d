// Folding a path's "." and ".." parts the way the system resolves them.
#pragma once

#include <string>

#include "platform/common/platform_only.h"

namespace morvalin::posix {

// `absolute` (beginning with "/") with doubled separators and "." parts
// dropped and each ".." taken as the system takes it: to the parent of where
// the part before it really is. After a link that is the parent of the
// link's target, not the folder that holds the link, so "L/../x" with L a
// link to "real/sub" names "real/x", as ls and cd find it. Other links are
// kept as written. A part that cannot be examined (missing, unreadable, a
// loop of links) is folded as text. Paths of any length.
std::string FoldPathAsTheSystemDoes(const std::string& absolute);

}  // namespace morvalin::posix
