// How long a file is.
#pragma once

#include <cstdint>
#include <string>

namespace morvalin {

// Size in bytes of the file at `path` (links followed), or 0 when it cannot
// be examined.
uint64_t FileSizeOrZero(const std::string& path);

}  // namespace morvalin
