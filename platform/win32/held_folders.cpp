#include "platform/win32/held_folders.h"

#include "platform/system_error.h"
#include "platform/trash.h"
#include "platform/win32/handle_identity.h"

namespace morvalin::win32 {

HeldFolders::~HeldFolders() {
  for (const HANDLE handle : handles_) CloseHandle(handle);
}

bool HeldFolders::HoldOne(const std::wstring& folder, DWORD flags, std::string& reason) {
  // Others may read and write in it, but not rename or delete it.
  const HANDLE handle =
      CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    reason = "a folder on its way cannot be held while it moves: " +
             SystemErrorText(static_cast<int>(GetLastError()));
    return false;
  }
  handles_.push_back(handle);
  return true;
}

bool HeldFolders::Hold(const std::wstring& chosenFolder, const std::wstring& path,
                       std::string& reason) {
  std::wstring prefix = chosenFolder;
  if (prefix.empty() || prefix.back() != L'\\') prefix += L'\\';
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) {
    reason = kOutsideFolderReason;
    return false;
  }
  // The chosen folder as the search reached it, links followed.
  if (!HoldOne(chosenFolder, 0, reason)) return false;
  for (size_t slash = path.find(L'\\', prefix.size()); slash != std::wstring::npos;
       slash = path.find(L'\\', slash + 1)) {
    const std::wstring folder = path.substr(0, slash);
    // The entry itself first, whatever it is, so that what is asked of it
    // next cannot be swapped meanwhile.
    if (!HoldOne(folder, FILE_FLAG_OPEN_REPARSE_POINT, reason)) return false;
    BY_HANDLE_FILE_INFORMATION entry{};
    if (!GetFileInformationByHandle(handles_.back(), &entry) ||
        (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      reason = kNoFileReason;
      return false;
    }
    // A folder link: the folder it leads to is held too.
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      throughLink_ = true;
      if (!HoldOne(folder, 0, reason)) return false;
    }
  }
  return true;
}

std::optional<FileIdentity> HeldFolders::ChosenFolder() const {
  if (handles_.empty()) return std::nullopt;
  return IdentityOfHandle(handles_.front());
}

}  // namespace morvalin::win32
