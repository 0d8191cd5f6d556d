#include "platform/cache_folder.h"

namespace morvalin {

// The Windows program is built without the cache database: it reads every
// file, so it needs no folder and trusts no stat values.
std::string LocateCacheFolder() { return {}; }

std::string PrepareCacheFolder(const std::string&) { return "not kept on Windows"; }

bool StatValuesTellContent(const std::string&) { return false; }

}  // namespace morvalin
