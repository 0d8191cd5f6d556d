// A thread's own table of open files.
#pragma once

namespace morvalin {

// From now on the calling thread opens and closes files in a table of its
// own, not the one the process's other threads share: many threads that
// each open and close many files then no longer wait on one another for
// the shared table. Files it opens are its alone; only for threads that
// close whatever they open. Where the system has no such thing, nothing
// changes.
void UseOwnFileTable();

}  // namespace morvalin
