#include "platform/thread_files.h"

namespace morvalin {

// Windows keeps one handle table per process.
void UseOwnFileTable() {}

}  // namespace morvalin
