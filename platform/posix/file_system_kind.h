// Which file systems keep stat values that a cache may trust.
#pragma once

#include <cstdint>

#include "platform/common/platform_only.h"

namespace morvalin {

// True for the statfs type numbers of local file systems with stable inode
// numbers, status-change times that no program sets back, and times that a
// write through a shared mapping moves once the page it lands in has been
// written back: ext2/3/4, XFS, Btrfs, F2FS and ZFS. False for everything
// else, where a digest is read afresh: tmpfs (its pages are never written
// back, so mapped writes after the first move no time), vfat, exFAT, NTFS,
// FUSE, NFS, CIFS, overlays...
bool TrustedFileSystemType(uint64_t type);

// True for file systems whose regular files report their length as their
// size: the disk file systems, tmpfs and the network shares. False where a
// size may be anything (/proc, /sys and their kin, FUSE), for overlays
// (whose layers may be any of these) and for file systems not known here.
bool SizesAreLengthsOn(uint64_t type);

}  // namespace morvalin
