// How long a written page may stay in memory before it goes to disk.
#pragma once

#include <cstdint>
#include <optional>

namespace morvalin {

// The longest the system holds a page written to a file before writing it
// back, in nanoseconds: a page becomes due once it has been dirty for the
// expiry time and goes at the next wake of the flusher. Until then further
// writes through a shared mapping land in the page unseen, moving none of
// the file's times. Nothing where the system writes pages back only on
// demand, or does not say; 0 on Windows, which gives no bound.
std::optional<int64_t> LongestDirtyPageHoldNs();

}  // namespace morvalin
