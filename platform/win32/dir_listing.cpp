#include "platform/dir_listing.h"

#include <windows.h>

#include <string_view>

#include "platform/wide_text.h"
#include "platform/win32/handle_identity.h"

namespace morvalin {

namespace {

// The long name only, up to its first NUL; the 8.3 alias is never used.
void Deliver(const WIN32_FIND_DATAW& data, TSearchRec& rec) {
  size_t length = 0;
  while (length < MAX_PATH && data.cFileName[length] != L'\0') ++length;
  rec.Name = win32::Narrow(std::wstring_view(data.cFileName, length));
  rec.Attr = data.dwFileAttributes;
}

}  // namespace

// The find handle is opened by FindFirst itself: only the identity is
// asked here.
int TDirectorySearch::OpenFolder(const std::string& folder, FileId& id) {
  Close();
  return GetFolderId(folder, id);
}

int TDirectorySearch::FindFirst(const std::string& folder, const std::string& mask,
                                uint32_t attrMask, TSearchRec& rec) {
  Close();
  folder_ = folder;
  mask_ = mask;
  attrMask_ = attrMask;
  WIN32_FIND_DATAW data{};
  const HANDLE handle = FindFirstFileW(win32::ExtendedPath(folder + mask).c_str(), &data);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  dir_ = handle;
  if (PassesAttributeFilter(data.dwFileAttributes, attrMask_)) {
    Deliver(data, rec);
    return 0;
  }
  return FindNext(rec);
}

int TDirectorySearch::FindNext(TSearchRec& rec) {
  if (dir_ == nullptr) return ERROR_INVALID_HANDLE;
  WIN32_FIND_DATAW data{};
  for (;;) {
    if (!FindNextFileW(static_cast<HANDLE>(dir_), &data)) {
      const int error = static_cast<int>(GetLastError());
      Close();
      return error;
    }
    if (!PassesAttributeFilter(data.dwFileAttributes, attrMask_)) continue;
    Deliver(data, rec);
    return 0;
  }
}

void TDirectorySearch::Close() {
  if (dir_ != nullptr) {
    FindClose(static_cast<HANDLE>(dir_));
    dir_ = nullptr;
  }
}

// A pattern that matched nothing, or the end of the entries.
bool IsEndOfListing(int code) {
  return code == ERROR_NO_MORE_FILES || code == ERROR_FILE_NOT_FOUND;
}

int GetFolderId(const std::string& folder, FileId& id) {
  // Backup semantics open a folder; links are followed to their target.
  const HANDLE handle = CreateFileW(win32::ExtendedPath(folder).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  int result = 0;
  // The same ID as the folder's files have (FileIdOfHandle).
  std::optional<FileId> found;
  if (GetFileInformationByHandle(handle, &info) == 0) {
    result = static_cast<int>(GetLastError());
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    result = ERROR_DIRECTORY;
  } else if (found = FileIdOfHandle(handle); !found) {
    result = static_cast<int>(GetLastError());
  }
  CloseHandle(handle);
  if (result != 0) return result;
  id = *found;
  return 0;
}

}  // namespace morvalin
