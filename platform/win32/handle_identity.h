// The identity of a file from what its open handle tells of it.
#pragma once

#include <windows.h>

#include "platform/common/platform_only.h"
#include "platform/file_identity.h"

namespace morvalin {

inline FileId IdFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

inline FileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity identity;
  static_cast<FileId&>(identity) = IdFrom(info);
  identity.size = (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  const uint64_t ticks =
      (uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  identity.modifiedNs = static_cast<int64_t>(ticks) * 100;  // ticks of 100 ns
  return identity;
}

}  // namespace morvalin
