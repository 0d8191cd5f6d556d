/*
 * Tells whether a folder lies on a rotational or a solid-state disk by asking the volume's device
 * whether seeking carries a penalty; any step that fails gives Unknown. Whether a file is cached
 * is never probed here.
 */
#include "platform/disk_kind.h"

#include <windows.h>
#include <winioctl.h>

#include <vector>

#include "platform/wide_text.h"

namespace morvalin {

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
  // Only drive-letter volumes can be asked, so a share or a volume mounted in a folder gives
  // Unknown.
  if (volume.size() < 2 || volume[1] != L':') return DiskKind::Unknown;
  const std::wstring device = L"\\\\.\\" + volume.substr(0, 2);
  // No read or write access is requested; the property query needs only the open handle.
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
  // An answer shorter than the descriptor counts as no answer.
  if (!asked || returned < sizeof answer) return DiskKind::Unknown;
  return answer.IncursSeekPenalty != FALSE ? DiskKind::Rotational : DiskKind::SolidState;
}

}  // namespace morvalin
