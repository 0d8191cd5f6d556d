#include "platform/posix/file_system_kind.h"

namespace morvalin {

namespace {

// The statfs type numbers of <linux/magic.h>, spelled out because ZFS and
// F2FS are not in every copy of it.
constexpr uint64_t kExt4 = 0xEF53;  // also ext2 and ext3
constexpr uint64_t kXfs = 0x58465342;
constexpr uint64_t kBtrfs = 0x9123683E;
constexpr uint64_t kF2fs = 0xF2F52010;
constexpr uint64_t kZfs = 0x2FC12FC1;
constexpr uint64_t kTmpfs = 0x01021994;
constexpr uint64_t kVfat = 0x4D44;
constexpr uint64_t kExfat = 0x2011BAB0;
constexpr uint64_t kNtfs3 = 0x7366746E;
constexpr uint64_t kIso9660 = 0x9660;
constexpr uint64_t kUdf = 0x15013346;
constexpr uint64_t kNfs = 0x6969;
constexpr uint64_t kCifs = 0xFF534D42;
constexpr uint64_t kSmb2 = 0xFE534D42;

}  // namespace

bool TrustedFileSystemType(uint64_t type) {
  switch (type) {
    case kExt4:
    case kXfs:
    case kBtrfs:
    case kF2fs:
    case kZfs:
      return true;
    default:
      return false;
  }
}

bool SizesAreLengthsOn(uint64_t type) {
  if (TrustedFileSystemType(type)) return true;
  switch (type) {
    case kTmpfs:
    case kVfat:
    case kExfat:
    case kNtfs3:
    case kIso9660:
    case kUdf:
    // A share reports the size the server holds; a read gives what it holds.
    case kNfs:
    case kCifs:
    case kSmb2:
      return true;
    default:
      return false;
  }
}

}  // namespace morvalin
