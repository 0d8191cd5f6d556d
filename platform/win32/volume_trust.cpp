#include "platform/win32/volume_trust.h"

#include <array>
#include <string>
#include <vector>

namespace morvalin {

namespace {

// The folder where the volume holding `file` is mounted ("C:\\", or a
// folder for a volume mounted into another), or its volume name where it
// has neither, as GetDriveTypeW takes them; empty for a network share or
// when it cannot be told.
std::wstring VolumeRootOf(HANDLE file) {
  constexpr std::wstring_view kLong = L"\\\\?\\";
  for (const DWORD form : {DWORD{VOLUME_NAME_DOS}, DWORD{VOLUME_NAME_GUID}}) {
    std::vector<wchar_t> path(MAX_PATH + 1);
    DWORD length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                             FILE_NAME_NORMALIZED | form);
    if (length >= path.size()) {
      path.resize(length + 1);
      length = GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                         FILE_NAME_NORMALIZED | form);
    }
    if (length == 0 || length >= path.size()) continue;
    const std::wstring_view name(path.data(), length);
    if (!name.starts_with(kLong) || name.substr(kLong.size()).starts_with(L"UNC\\")) return {};
    if (form == VOLUME_NAME_DOS) {
      std::vector<wchar_t> root(path.size());
      if (!GetVolumePathNameW(path.data(), root.data(), static_cast<DWORD>(root.size()))) continue;
      return root.data();
    }
    // The volume name ends at the first separator after the prefix.
    const size_t end = name.find(L'\\', kLong.size());
    if (end != std::wstring_view::npos) return std::wstring(name.substr(0, end + 1));
  }
  return {};
}

bool SameLetters(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (towupper(a[i]) != towupper(b[i])) return false;
  }
  return true;
}

}  // namespace

bool TrustedFileSystemName(std::wstring_view name) {
  return SameLetters(name, L"NTFS") || SameLetters(name, L"ReFS");
}

bool VolumeKeepsStamps(HANDLE file) {
  std::array<wchar_t, MAX_PATH + 1> system{};
  DWORD flags = 0;
  if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, system.data(),
                                     static_cast<DWORD>(system.size()))) {
    return false;
  }
  if (!TrustedFileSystemName(system.data())) return false;
  const std::wstring root = VolumeRootOf(file);
  return !root.empty() && GetDriveTypeW(root.c_str()) == DRIVE_FIXED;
}

}  // namespace morvalin
