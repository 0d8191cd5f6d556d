/*
 * Answers questions about files and folders for the rest of the program: whether a folder can be
 * reached, whether a path is an existing folder, a file's size, the kind of disk under a folder
 * and how many cores the process may use. The folder checks open a handle with no access rights,
 * read from it and close it at once. Failures become empty, false, zero or Unknown, except that
 * FolderUnreachableReason returns the system's error text.
 */
#include "platform/file_info.h"

#include <windows.h>
#include <winioctl.h>

#include <bit>
#include <thread>
#include <vector>

#include "platform/system_error.h"
#include "platform/win32/wide_text.h"

namespace morvalin {

namespace {

// Opens `path` (links followed) only to ask about it.
HANDLE OpenForQuery(const std::string& path) {
  // Full sharing lets the open succeed while others hold the file; backup semantics are needed to
  // open a folder at all.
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
  // A path that is missing or is not a folder gets no reason; only other failures, such as denied
  // access, return the system's text.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY)
    return {};
  return SystemErrorText(static_cast<int>(error));
}

bool IsExistingFolder(const std::string& path) {
  const HANDLE handle = OpenForQuery(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  // A file opens here as well, so the directory attribute decides.
  const bool folder = GetFileInformationByHandle(handle, &info) != 0 &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(handle);
  return folder;
}

uint64_t FileSizeOrZero(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(win32::Widen(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  // A folder reports size 0, as does a path that cannot be queried.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  // The two halves join into 64 bits: high 1 and low 16 give 4294967312 bytes.
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Windows cannot be asked without reading: the disk's own kind decides.
bool FileLooksCached(const std::string&) { return false; }

DiskKind DiskKindOf(const std::string& folder) {
  // The volume's device, e.g. \\.\C:, answers whether seeking costs time.
  std::vector<wchar_t> root(MAX_PATH + 1);
  if (!GetVolumePathNameW(win32::Widen(folder).c_str(), root.data(),
                          static_cast<DWORD>(root.size()))) {
    return DiskKind::Unknown;
  }
  std::wstring volume(root.data());
  // A share or a volume mounted in a folder has no drive letter and gives Unknown.
  if (volume.size() < 2 || volume[1] != L':') return DiskKind::Unknown;
  const std::wstring device = L"\\\\.\\" + volume.substr(0, 2);
  const HANDLE handle = CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return DiskKind::Unknown;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceSeekPenaltyProperty;
  query.QueryType = PropertyStandardQuery;
  DEVICE_SEEK_PENALTY_DESCRIPTOR answer{};
  DWORD returned = 0;
  const bool asked = DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                     &answer, sizeof answer, &returned, nullptr) != 0;
  CloseHandle(handle);
  if (!asked || returned < sizeof answer) return DiskKind::Unknown;
  return answer.IncursSeekPenalty != FALSE ? DiskKind::Rotational : DiskKind::SolidState;
}

unsigned UsableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  // The count is the set bits of the affinity mask: 0x0F gives 4. A failed or zero mask falls back
  // to the hardware count, and that falls back to 1 when unknown.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<uint64_t>(process)));
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

}  // namespace morvalin
