// What reading costs: the kind of disk under a folder, and whether a file is
// in memory already.
#pragma once

#include <string>

namespace morvalin {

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

}  // namespace morvalin
