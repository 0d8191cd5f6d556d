#include "platform/posix/file_system_kind.h"

namespace morvalin {

namespace {

// The statfs type numbers of <linux/magic.h>, spelled out because ZFS and
// F2FS are not in every copy of it.
constexpr uint64_t kExt4 = 0xEF53;  // also ext2 and ext3
constexpr uint64_t kXfs = 0x58465342;
constexpr uint64_t kBtrfs = 0x9123683E;
constexpr uint64_t kF2fs = 0xF2F52010;
constexpr uint64_t kTmpfs = 0x01021994;
constexpr uint64_t kZfs = 0x2FC12FC1;

}  // namespace

bool TrustedFileSystemType(uint64_t type) {
  switch (type) {
    case kExt4:
    case kXfs:
    case kBtrfs:
    case kF2fs:
    case kTmpfs:
    case kZfs:
      return true;
    default:
      return false;
  }
}

}  // namespace morvalin
