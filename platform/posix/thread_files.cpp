#include "platform/thread_files.h"

#include <sched.h>

namespace morvalin {

void UseOwnFileTable() {
#if defined(CLONE_FILES) && !defined(__SANITIZE_THREAD__)
  // A copy of the shared table: what the thread had open stays open. Where
  // the system refuses, the shared table serves as before. Not under
  // ThreadSanitizer, which knows descriptors by number for the whole
  // process and would take the same number in two tables for a race.
  (void)unshare(CLONE_FILES);
#endif
}

}  // namespace morvalin
