#include "platform/dirty_pages.h"

namespace morvalin {

// Windows has no setting that bounds how long a mapped view's written pages
// stay in memory: digests kept there rest on the timestamps' resolution
// alone, and a writer through a mapping is not seen until its times move.
std::optional<int64_t> LongestDirtyPageHoldNs() { return 0; }

}  // namespace morvalin
