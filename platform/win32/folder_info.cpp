/*
 * Tells whether a path names a folder, something else or nothing, or why it could not be asked:
 * the path is opened with no access, links followed, and the handle's attributes decide.
 */
#include "platform/folder_info.h"

#include <windows.h>

#include "platform/system_error.h"
#include "platform/wide_text.h"

namespace morvalin {

namespace {

FolderLookup Unreachable(DWORD error) {
  return {FolderLookup::Found::Unreachable, static_cast<int>(error),
          SystemErrorText(static_cast<int>(error))};
}

}  // namespace

FolderLookup LookUpFolder(const std::string& path) {
  // Opened only to ask about it, links followed; a folder needs backup
  // semantics to be opened at all.
  const HANDLE handle = CreateFileW(win32::ExtendedPath(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A missing entry, or a missing folder on the way, means no folder rather than a failure.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY)
      return {FolderLookup::Found::NoFolder, 0, {}};
    return Unreachable(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool asked = GetFileInformationByHandle(handle, &info) != 0;
  // Taken before CloseHandle, which could overwrite the error that explains a failed query.
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!asked) return Unreachable(error);
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return {FolderLookup::Found::NoFolder, 0, {}};
  return {FolderLookup::Found::Folder, 0, {}};
}

}  // namespace morvalin
