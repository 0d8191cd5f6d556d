// The identity of a file from what its open handle tells of it.
#pragma once

#include <windows.h>

#include <optional>

#include "platform/common/platform_only.h"
#include "platform/file_identity.h"

namespace morvalin {

inline FileId IdFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Nothing when the handle cannot be asked; GetLastError says why. The handle
// needs FILE_READ_ATTRIBUTES.
inline std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandle(handle, &info) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    return std::nullopt;
  }
  FileIdentity identity;
  static_cast<FileId&>(identity) = IdFrom(info);
  identity.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  const uint64_t ticks =
      (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  identity.modifiedNs = static_cast<int64_t>(ticks) * 100;  // ticks of 100 ns
  // The change time is kept by the file system, not settable like the
  // write time through SetFileTime.
  identity.statusChangedNs = basic.ChangeTime.QuadPart * 100;
  return identity;
}

}  // namespace morvalin
