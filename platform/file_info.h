// Questions about a path on disk.
#pragma once

#include <cstdint>
#include <string>

namespace morvalin {

// True when `path`, links followed, is a folder. A path of any length.
bool IsExistingFolder(const std::string& path);

// When `path` is no folder to us although it may well be one (access
// denied on the way, a name too long, an input/output error): the system's
// reason. Empty when it is a folder, is missing or is something else.
std::string FolderUnreachableReason(const std::string& path);

}  // namespace morvalin

namespace morvalin {

// Size in bytes of the file at `path` (links followed), or 0 when it cannot
// be examined.
uint64_t FileSizeOrZero(const std::string& path);

// What the device under a folder says about seeking.
enum class DiskKind {
  Rotational,  // a seek costs milliseconds: read one file after another
  SolidState,  // no seek penalty: many files may be read at once
  Unknown,     // the device does not say (FUSE, network, some enclosures)
};

// The kind of the device that holds `folder`.
DiskKind DiskKindOf(const std::string& folder);

// Whether the first and the last bytes of the file (64 KiB each) are in the
// system's memory now, so that reading them waits for no disk. Asked
// without waiting for the disk (a miss may start the system reading the
// file's start). False when the system cannot say.
bool FileLooksCached(const std::string& path);

// Number of processor cores this process may use (at least 1).
unsigned UsableCores();

}  // namespace morvalin
