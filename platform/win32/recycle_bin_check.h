// Whether the recycle bin of a file's drive would take it. Where it would
// not, the shell's delete with FOF_ALLOWUNDO deletes the file for good.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/platform_only.h"

namespace morvalin {

inline constexpr const char* kNoBinReason = "its drive has no recycle bin";
inline constexpr const char* kDeletesAtOnceReason =
    "the recycle bin of its drive deletes files at once";
inline constexpr const char* kTooLargeReason =
    "it is larger than the recycle bin of its drive takes";

// What the system tells about a file's drive and its recycle bin.
struct RecycleBinFacts {
  UINT driveType = DRIVE_UNKNOWN;      // GetDriveTypeW of the volume's root
  bool binAnswers = false;             // SHQueryRecycleBinW succeeded for the root
  bool deletesAtOnce = false;          // the user's "don't move files to the recycle bin"
  std::optional<uint64_t> capacityMb;  // the bin's size, where the user set one
  uint64_t fileSize = 0;
};

// The shell takes only the plain form of a path, read by the system's old
// rules. Where those would name another entry than the listing gave, or the
// bin could not keep the path, the file stays.
inline constexpr const char* kDeviceNameReason =
    "Windows takes its name, or the name of a folder on its way, for a device (as CON, NUL, AUX, "
    "COM1 or LPT1), so the recycle bin cannot be handed it";
inline constexpr const char* kTrailingDotReason =
    "its name, or the name of a folder on its way, ends in a full stop or a blank, which Windows "
    "drops, so the recycle bin cannot be handed it";
inline constexpr const char* kPathTooLongReason =
    "its full path is longer than the 259 characters the recycle bin takes";
inline constexpr const char* kPlainNameMissesReason =
    "Windows does not find it under the plain name the recycle bin is handed";

// Why the plain full path `path` cannot be handed to the shell as the name of
// the very file, or nothing.
std::optional<std::string> ShellNameRefusal(std::wstring_view path);

// Why the file must not be handed to the shell, or nothing when its drive's
// bin takes it. Only a fixed drive whose bin answers counts: network shares
// and removable drives often have none.
std::optional<std::string> RecycleRefusal(const RecycleBinFacts& facts);

}  // namespace morvalin
