#include "platform/trash.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/system_error.h"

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

// The shell's result codes are mostly system error codes; a few of its own
// (0x71 to 0x10000) predate them and have no system text.
std::string ShellErrorText(int code) {
  if (code < 0x71 || code > 0x10000) return SystemErrorText(code);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(code));
  return std::string("The shell could not move it to the recycle bin (code 0x") + hex + ")";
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

TrashResult MoveToTrash(const std::string& path) {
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
  const int code = SHFileOperationW(&request);
  if (code == 0) return {true, {}};
  return {false, ShellErrorText(code)};
}

}  // namespace morvalin
