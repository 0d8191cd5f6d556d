// Which file a path named at one moment, so that a later look can tell
// whether it still names the same file with the same content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace morvalin {

// The file itself, whatever path or link leads to it: the pair by which the
// system tells files apart.
struct FileId {
  uint64_t device = 0;  // the volume
  uint64_t inode = 0;   // the file on it
  bool operator==(const FileId&) const = default;
};

struct FileIdHash {
  size_t operator()(const FileId& id) const noexcept {
    return std::hash<uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
  }
};

// The file and what tells whether its content changed.
struct FileIdentity : FileId {
  uint64_t size = 0;       // bytes
  int64_t modifiedNs = 0;  // last change of the content, in nanoseconds
  // Last change of the file's content or status, in nanoseconds. Unlike the
  // modification time no ordinary program can set it back, so a file
  // rewritten in place with its size and modification time restored (cp -p,
  // rsync --inplace -t) still counts as changed.
  int64_t statusChangedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace morvalin
