// A thread's own table of open files.
#pragma once

namespace morvalin {

// From now on the calling thread opens and closes files in a table of its
// own, not the one the process's other threads share: many threads that
// each open and close many files then no longer wait on one another for
// the shared table. Files it opens are its alone; only for threads that
// close whatever they open. Where the system has no such thing, or under
// ThreadSanitizer (which keeps one table for the process), the shared table
// serves as before, but the thread still counts as having its own.
void UseOwnFileTable();

// Whether the calling thread asked for a table of its own. Such a thread
// never calls SQLite (debug builds check): a file SQLite opened there would
// be that table's alone, and a lock it took would belong to another owner
// than the locks the process's other threads take.
bool HasOwnFileTable();

}  // namespace morvalin
