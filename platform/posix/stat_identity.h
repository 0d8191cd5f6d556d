// The identity of a file from what stat tells of it.
#pragma once

#include <sys/stat.h>

#include "platform/common/platform_only.h"
#include "platform/file_identity.h"

namespace morvalin {

// Device plus inode: inode numbers repeat across devices.
inline FileId IdFrom(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

inline FileIdentity IdentityFrom(const struct stat& info) {
  FileIdentity identity;
  static_cast<FileId&>(identity) = IdFrom(info);
  identity.size = static_cast<uint64_t>(info.st_size);
  // Seconds and nanoseconds folded into one count: 2 s and 5 ns give 2000000005.
  identity.modifiedNs =
      static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  // Status change time also moves on permission or link-count changes, which leave the
  // modification time alone.
  identity.statusChangedNs =
      static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return identity;
}

}  // namespace morvalin
