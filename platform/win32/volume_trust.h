// Which volumes keep stamps that say whether a file's content changed.
#pragma once

#include <windows.h>

#include <string_view>

#include "platform/common/platform_only.h"

namespace morvalin {

// True for NTFS and ReFS, whose write and change times follow every write
// to 100 ns and whose file IDs stay with a file; false for FAT and exFAT (no
// change time, times to 2 s or 10 ms) and whatever else.
bool TrustedFileSystemName(std::wstring_view name);

// True when the volume holding the open `file` is a fixed local drive with
// a trusted file system, so that a digest kept by the file's identity may
// stand. Network shares and removable drives are not trusted: another
// machine may change a file there without moving the times this one sees.
bool VolumeKeepsStamps(HANDLE file);

}  // namespace morvalin
