#include "platform/thread_files.h"

namespace morvalin {

namespace {

thread_local bool ownFileTable = false;

}  // namespace

// Windows keeps one handle table per process; the rules of a thread that
// asked for its own hold here too.
void UseOwnFileTable() { ownFileTable = true; }

bool HasOwnFileTable() { return ownFileTable; }

}  // namespace morvalin
