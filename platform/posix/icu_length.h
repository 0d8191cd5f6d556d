// Lengths as ICU takes them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/common/platform_only.h"

namespace morvalin {

// ICU counts in int32_t: a text longer than that is taken by its first
// 2 GiB, not wrapped round to a negative length.
inline int32_t IcuLength(size_t size) {
  return static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
}

}  // namespace morvalin
