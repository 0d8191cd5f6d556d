#include "platform/trash.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/win32/wide_text.h"

namespace morvalin {

namespace {

constexpr DWORD kReparsePoint = FILE_ATTRIBUTE_REPARSE_POINT;
constexpr FILEOP_FLAGS kRecycleFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO;  // 0x0054

// An entry that GetFileAttributesW could not examine: look it up in its
// folder's listing instead.
bool ListedAsFile(const std::wstring& path) {
  WIN32_FIND_DATAW data{};
  const HANDLE search = FindFirstFileW(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A link to a file exists when its target can be opened, or is held by
// someone else (sharing violation).
bool LinkTargetExists(const std::wstring& path) {
  const HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return true;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

bool FileExistsFollowingLinks(const std::string& path) {
  const std::wstring wide = win32::Widen(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) return false;
    return ListedAsFile(wide);
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  if ((attributes & kReparsePoint) == 0) return true;
  return LinkTargetExists(wide);
}

bool MoveToTrash(const std::string& path) {
  // The source list: the name, its NUL and the NUL that ends the list. It is
  // sized to the path, so a full path of any length can go to the bin.
  std::wstring sources = win32::Widen(path);
  sources.push_back(L'\0');
  sources.push_back(L'\0');

  SHFILEOPSTRUCTW request{};
  request.hwnd = nullptr;
  request.wFunc = FO_DELETE;
  request.pFrom = sources.c_str();
  request.pTo = nullptr;
  request.fFlags = kRecycleFlags;
  request.fAnyOperationsAborted = FALSE;
  request.hNameMappings = nullptr;
  request.lpszProgressTitle = nullptr;
  return SHFileOperationW(&request) == 0;
}

}  // namespace morvalin
