// The file streams' handles (FileHandle, a HANDLE here). The streams never
// keep INVALID_HANDLE_VALUE: a failed open throws before it is stored.
#pragma once

#include <windows.h>

#include "platform/common/platform_only.h"
#include "platform/file_stream.h"

namespace morvalin::win32 {

// Closes `handle` if it is open and marks it closed.
inline void CloseFileHandle(FileHandle& handle) {
  if (handle != kNoFileHandle) CloseHandle(handle);
  handle = kNoFileHandle;
}

}  // namespace morvalin::win32
