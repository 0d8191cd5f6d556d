#include "platform/thread_files.h"

#include <sched.h>

namespace morvalin {

namespace {

thread_local bool ownFileTable = false;

}  // namespace

void UseOwnFileTable() {
  ownFileTable = true;
#if defined(CLONE_FILES) && !defined(__SANITIZE_THREAD__)
  // A copy of the shared table: what the thread had open stays open. Where
  // the system refuses, the shared table serves as before. Not under
  // ThreadSanitizer, which knows descriptors by number for the whole
  // process and models each open and close as a write to that number: two
  // tables that hand out the same number at once would be taken for a race.
  (void)unshare(CLONE_FILES);
#endif
}

bool HasOwnFileTable() { return ownFileTable; }

}  // namespace morvalin
