// The identity of a file from what its open handle tells of it.
#pragma once

#include <windows.h>

#include <cstring>
#include <optional>

#include "platform/common/platform_only.h"
#include "platform/file_identity.h"

namespace morvalin {

namespace win32 {

// FileIdInfo of GetFileInformationByHandleEx (Windows 8 and later), spelled
// out because the headers show it only to programs that require Windows 8.
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
struct FileIdInformation {
  ULONGLONG volumeSerialNumber;
  BYTE fileId[16];
};

// 100-ns ticks from 1601 to 1970.
constexpr int64_t kTicksTo1970 = 116444736000000000;

// A FILETIME or LARGE_INTEGER time as nanoseconds since 1970, as on POSIX
// and as the cache's clock counts.
inline int64_t NanosecondsSince1970(int64_t ticks) { return (ticks - kTicksTo1970) * 100; }

}  // namespace win32

// The volume and the file on it. The 64-bit volume serial number and the
// 128-bit file ID of FileIdInfo where the system and the file system give
// them (ReFS tells files apart only by all 128 bits); the 32-bit serial
// number and the 64-bit file index otherwise. An ID that does not fit in
// 64 bits is folded into them. Nothing when the handle cannot be asked;
// GetLastError says why.
inline std::optional<FileId> FileIdOfHandle(HANDLE handle) {
  win32::FileIdInformation byId{};
  if (GetFileInformationByHandleEx(handle, win32::kFileIdInfo, &byId, sizeof byId)) {
    uint64_t low = 0;
    uint64_t high = 0;
    std::memcpy(&low, byId.fileId, sizeof low);
    std::memcpy(&high, byId.fileId + sizeof low, sizeof high);
    // NTFS IDs have an empty upper half: the same number as the file index.
    const uint64_t inode = high == 0 ? low : low ^ (high * 0x9E3779B97F4A7C15ull);
    return FileId{byId.volumeSerialNumber, inode};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Nothing when the handle cannot be asked; GetLastError says why. The handle
// needs FILE_READ_ATTRIBUTES.
inline std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
  const std::optional<FileId> id = FileIdOfHandle(handle);
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!id || !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
    return std::nullopt;
  }
  FileIdentity identity;
  static_cast<FileId&>(identity) = *id;
  identity.size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  identity.modifiedNs = win32::NanosecondsSince1970(basic.LastWriteTime.QuadPart);
  // The change time is kept by the file system, not settable like the
  // write time through SetFileTime.
  identity.statusChangedNs = win32::NanosecondsSince1970(basic.ChangeTime.QuadPart);
  return identity;
}

}  // namespace morvalin
