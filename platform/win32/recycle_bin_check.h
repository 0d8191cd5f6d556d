// Whether the recycle bin of a file's drive would take it. Where it would
// not, the shell's delete with FOF_ALLOWUNDO deletes the file for good.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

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

// Why the file must not be handed to the shell, or nothing when its drive's
// bin takes it. Only a fixed drive whose bin answers counts: network shares
// and removable drives often have none.
std::optional<std::string> RecycleRefusal(const RecycleBinFacts& facts);

}  // namespace morvalin
