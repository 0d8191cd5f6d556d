// Lengths as the Windows API takes them.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>

#include "platform/common/platform_only.h"

namespace morvalin::win32 {

// The text functions count in int: a text longer than that is taken by its
// first 2 GiB, not wrapped round to a negative length.
inline int ApiLength(size_t size) { return static_cast<int>(std::min<size_t>(size, INT_MAX)); }

}  // namespace morvalin::win32
