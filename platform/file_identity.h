// Which file a path named at one moment, so that a later look can tell
// whether it still names the same file with the same content.
#pragma once

#include <cstdint>

namespace morvalin {

struct FileIdentity {
  uint64_t device = 0;     // the volume
  uint64_t inode = 0;      // the file on it
  uint64_t size = 0;       // bytes
  int64_t modifiedNs = 0;  // last change of the content, in nanoseconds
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace morvalin
