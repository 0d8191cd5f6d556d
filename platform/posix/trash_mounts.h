// Where a file system is mounted, for the trash: $topdir is the folder the
// mount table names for the mount, not the first folder up where the device
// number changes (a Btrfs subvolume has a device number of its own without
// being mounted, and the trash readers look only at mount points).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/common/platform_only.h"

namespace morvalin::posix {

// The mount point of the mount `mountId` in `table`, the text of
// /proc/self/mountinfo, with the table's escapes undone; nothing when the
// table does not hold that mount.
std::optional<std::string> MountPointIn(const std::string& table, uint64_t mountId);

// The whole of /proc/self/mountinfo in `text`; an errno value, 0 on success.
int ReadMountTable(std::string& text);

// The path that the open descriptor `fd` stands for, as the system names
// it; nothing when it cannot say (the folder was removed, or its path is
// longer than the system names).
std::optional<std::string> PathOfDescriptor(int fd);

// Whether the folder held by `fd` is the root of its mount: yes, no, or
// nothing when the system cannot tell.
std::optional<bool> IsMountRoot(int fd);

}  // namespace morvalin::posix
