// The file streams keep their handle in an int (the header is shared with
// POSIX, where it is a descriptor). Kernel handles are 32-bit values on
// 64-bit Windows too, so they survive the round trip; -1 means no handle.
#pragma once

#include <windows.h>

namespace morvalin::win32 {

inline int HandleToInt(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? -1 : static_cast<int>(HandleToLong(handle));
}
inline HANDLE IntToHandle(int value) { return value == -1 ? INVALID_HANDLE_VALUE : LongToHandle(value); }

inline void CloseIntHandle(int& value) {
  if (value != -1) CloseHandle(IntToHandle(value));
  value = -1;
}

}  // namespace morvalin::win32
