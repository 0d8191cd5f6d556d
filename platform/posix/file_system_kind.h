// Which file systems keep stat values that a cache may trust.
#pragma once

#include <cstdint>

#include "platform/common/platform_only.h"

namespace morvalin {

// True for the statfs type numbers of local file systems with stable inode
// numbers and status-change times that no program sets back: ext2/3/4, XFS,
// Btrfs, F2FS, tmpfs and ZFS. False for everything else (vfat, exFAT, NTFS,
// FUSE, NFS, CIFS, overlays, ...), where a digest is read afresh.
bool TrustedFileSystemType(uint64_t type);

}  // namespace morvalin
