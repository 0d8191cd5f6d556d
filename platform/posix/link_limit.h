// How far a walk along links goes before it gives up.
#pragma once

#include "platform/common/platform_only.h"

namespace morvalin {

// As many links in a row as the kernel follows before it gives ELOOP, so a
// chain the program walks itself ends where the system's own walk would.
inline constexpr int kMaxLinkHops = 40;

}  // namespace morvalin
