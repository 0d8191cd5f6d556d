/*
 * Finds and creates the per-user cache folder on Windows and does the cache's file operations
 * through the wide-character API. LocateCacheFolder builds the name from the local application
 * data folder, and PrepareCacheFolder creates each missing level of it. The rename and remove
 * helpers return 0 on success, else the system's error code for the caller to report. Paths arrive
 * as UTF-8 and are widened before every system call.
 */
#include "platform/cache_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "platform/system_error.h"
#include "platform/wide_text.h"

namespace morvalin {

namespace {

using win32::Narrow;
using win32::Widen;

// Only "C:\" or "C:/" at the start, or two leading backslashes, count as absolute; "C:name" and
// "\name" depend on a current folder and do not.
bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
         path.starts_with(L"\\\\");
}

// The user's local application data folder: %LOCALAPPDATA% when it names
// an absolute folder (so a test or a portable setup can move it), else the
// known folder itself.
std::wstring LocalAppData() {
  std::wstring fromEnvironment(MAX_PATH + 1, L'\0');
  DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", fromEnvironment.data(),
                                         static_cast<DWORD>(fromEnvironment.size()));
  // A return not below the buffer size is the size needed, NUL included, so the second call gets a
  // buffer of exactly that size.
  if (length >= fromEnvironment.size()) {
    fromEnvironment.resize(length);
    length = GetEnvironmentVariableW(L"LOCALAPPDATA", fromEnvironment.data(),
                                     static_cast<DWORD>(fromEnvironment.size()));
  }
  // On success the length leaves out the NUL and so is below the size; 0 means unset or empty, and
  // a relative value falls through to the known folder.
  if (length > 0 && length < fromEnvironment.size()) {
    fromEnvironment.resize(length);
    if (IsAbsolute(fromEnvironment)) return fromEnvironment;
  }
  PWSTR known = nullptr;
  std::wstring folder;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known) == S_OK) folder = known;
  // Freed on success and failure alike; on failure `folder` stays empty.
  CoTaskMemFree(known);
  return folder;
}

}  // namespace

std::string LocateCacheFolder() {
  std::wstring base = LocalAppData();
  // An empty base gives an empty name, which PrepareCacheFolder reports as there being no cache
  // folder.
  if (base.empty()) return {};
  // The separator is added only when missing: "D:\data" and "D:\data\" both give
  // "D:\data\Morvalin".
  if (base.back() != L'\\' && base.back() != L'/') base += L'\\';
  return Narrow(base + L"Morvalin");
}

std::string PrepareCacheFolder(const std::string& folder) {
  std::wstring target = Widen(folder);
  if (target.empty()) return "there is no cache folder";
  if (target.back() != L'\\' && target.back() != L'/') target += L'\\';
  // Each missing folder from the top; it takes the rights of the folder
  // above, which for the user's application data are the user's alone.
  const size_t first = target.starts_with(L"\\\\") ? target.find(L'\\', target.find(L'\\', 2) + 1)
                                                   : target.find_first_of(L"\\/");
  // `first` is the separator after the root: index 2 of "C:\x\", or the one after "share" in
  // "\\srv\share\x\", so the root itself is never created.
  if (first == std::wstring::npos) return "cannot create folder \"" + folder + "\"";
  // Each step is the prefix up to the next separator: "C:\x\y\" tries "C:\x" and then "C:\x\y".
  // The trailing separator added above makes the last level a step too.
  for (size_t end = target.find_first_of(L"\\/", first + 1); end != std::wstring::npos;
       end = target.find_first_of(L"\\/", end + 1)) {
    const std::wstring step = target.substr(0, end);
    if (CreateDirectoryW(step.c_str(), nullptr)) continue;
    // The error is read before GetFileAttributesW can overwrite it; a step that already exists as
    // a folder counts as done.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(step.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      continue;
    }
    return "cannot create folder \"" + Narrow(step) +
           "\": " + SystemErrorText(static_cast<int>(error));
  }
  // An empty text means the whole folder now exists.
  return {};
}

std::string CheckCacheFile(const std::string&) { return {}; }

std::string NonLocalFileSystemOf(const std::string& folder) {
  wchar_t root[MAX_PATH + 1] = {};
  // The answer is also empty when the volume cannot be found, so the folder is then taken as
  // local.
  if (GetVolumePathNameW(win32::Widen(folder).c_str(), root, MAX_PATH) == 0) return {};
  return GetDriveTypeW(root) == DRIVE_REMOTE ? std::string("a network share") : std::string();
}

// An existing target is replaced; the result is 0 on success, else the Windows error code.
int RenameCacheFile(const std::string& from, const std::string& to) {
  return MoveFileExW(win32::Widen(from).c_str(), win32::Widen(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING) != 0
             ? 0
             : static_cast<int>(GetLastError());
}

int RemoveCacheFile(const std::string& path) {
  return DeleteFileW(win32::Widen(path).c_str()) != 0 ? 0 : static_cast<int>(GetLastError());
}

}  // namespace morvalin
