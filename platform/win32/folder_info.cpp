#include "platform/folder_info.h"

#include <windows.h>

#include "platform/system_error.h"
#include "platform/win32/wide_text.h"

namespace morvalin {

namespace {

// Opens `path` (links followed) only to ask about it.
HANDLE OpenForQuery(const std::string& path) {
  return CreateFileW(win32::Widen(path).c_str(), 0,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::string FolderUnreachableReason(const std::string& path) {
  const HANDLE handle = OpenForQuery(path);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return {};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY)
    return {};
  return SystemErrorText(static_cast<int>(error));
}

bool IsExistingFolder(const std::string& path) {
  const HANDLE handle = OpenForQuery(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool folder = GetFileInformationByHandle(handle, &info) != 0 &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(handle);
  return folder;
}

}  // namespace morvalin
