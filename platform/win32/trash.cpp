#include "platform/trash.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>

#include "platform/real_location.h"
#include "platform/system_error.h"
#include "platform/wide_text.h"
#include "platform/win32/handle_identity.h"
#include "platform/win32/held_folders.h"
#include "platform/win32/recycle_bin_check.h"

namespace morvalin {

namespace {

constexpr DWORD kReparsePoint = FILE_ATTRIBUTE_REPARSE_POINT;
// FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO (0x0054) alone let the
// shell delete for good, unasked, a file its bin turns down (a path too long
// for the bin of this Windows version, a bin that fails): the nuke warning
// asks the user instead.
constexpr FILEOP_FLAGS kRecycleFlags =
    FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_WANTNUKEWARNING;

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

// The volume's root ("C:\\", "\\\\server\\share\\") of a full path.
std::wstring VolumeRootOf(const std::wstring& path) {
  std::wstring root(std::max<size_t>(path.size() + 2, MAX_PATH), L'\0');
  if (GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    root.resize(wcslen(root.c_str()));
    return root;
  }
  // Some versions refuse a path past MAX_PATH; its drive letter still tells.
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return path.substr(0, 3);
  return {};
}

// A DWORD setting of the volume's recycle bin, where the user changed it.
std::optional<DWORD> BinSetting(const std::wstring& root, const wchar_t* name) {
  wchar_t volume[64] = {};
  if (!GetVolumeNameForVolumeMountPointW(root.c_str(), volume, 64)) return std::nullopt;
  // "\\?\Volume{GUID}\": the key is named after the GUID.
  std::wstring guid(volume);
  const size_t open = guid.find(L'{');
  const size_t close = guid.find(L'}');
  if (open == std::wstring::npos || close == std::wstring::npos || close < open)
    return std::nullopt;
  const std::wstring key =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket\\Volume\\" +
      guid.substr(open, close - open + 1);
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

// `extended` and `plain`: the file's full path in both forms.
RecycleBinFacts RecycleBinFactsFor(const std::wstring& extended, const std::wstring& plain) {
  RecycleBinFacts facts;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(extended.c_str(), GetFileExInfoStandard, &data)) {
    facts.fileSize = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  }
  const std::wstring root = VolumeRootOf(plain);
  if (root.empty()) return facts;
  facts.driveType = GetDriveTypeW(root.c_str());
  SHQUERYRBINFO bin{};
  bin.cbSize = sizeof bin;
  facts.binAnswers = SUCCEEDED(SHQueryRecycleBinW(root.c_str(), &bin));
  facts.deletesAtOnce = BinSetting(root, L"NukeOnDelete").value_or(0) != 0;
  if (const std::optional<DWORD> capacity = BinSetting(root, L"MaxCapacity"))
    facts.capacityMb = *capacity;
  return facts;
}

wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

// A name the old rules take for a device, whatever follows its first full
// stop: CON, PRN, AUX, NUL, COM0-9 and LPT0-9 (the superscript digits
// too), CONIN$, CONOUT$, with blanks before the stop ignored.
bool IsDeviceName(std::wstring_view name) {
  std::wstring stem(name.substr(0, name.find(L'.')));
  while (!stem.empty() && stem.back() == L' ') stem.pop_back();
  for (wchar_t& c : stem) c = AsciiUpper(c);
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL" || stem == L"CONIN$" ||
      stem == L"CONOUT$") {
    return true;
  }
  if (stem.size() != 4 || (stem.compare(0, 3, L"COM") != 0 && stem.compare(0, 3, L"LPT") != 0))
    return false;
  const wchar_t digit = stem[3];
  return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
         digit == L'\u00B3';
}

// Where the shell is handed `plain` for the file: in its plain form if that
// names it, else with its folders' short names, which keep neither a
// device's name nor a trailing full stop and are short enough for the bin.
// The file's own name stays long, so the bin restores it under that name.
std::optional<std::wstring> ShellPathFor(const std::wstring& extended, const std::wstring& plain,
                                         std::string& reason) {
  std::optional<std::string> refusal = ShellNameRefusal(plain);
  if (!refusal) return plain;
  const size_t slash = plain.find_last_of(L'\\');
  const size_t extendedSlash = extended.find_last_of(L'\\');
  if (slash == std::wstring::npos || extendedSlash == std::wstring::npos) {
    reason = *refusal;
    return std::nullopt;
  }
  std::wstring shortFolder(extended.size() + 1, L'\0');
  const std::wstring folder = extended.substr(0, extendedSlash);
  const DWORD length =
      GetShortPathNameW(folder.c_str(), shortFolder.data(), static_cast<DWORD>(shortFolder.size()));
  if (length == 0 || length >= shortFolder.size()) {
    reason = *refusal;
    return std::nullopt;
  }
  shortFolder.resize(length);
  std::wstring shortPath = win32::FullPathAsListed(shortFolder);
  if (shortPath.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    shortPath = L"\\" + shortPath.substr(7);
  } else if (shortPath.rfind(L"\\\\?\\", 0) == 0) {
    shortPath = shortPath.substr(4);
  }
  shortPath += plain.substr(slash);
  if (ShellNameRefusal(shortPath)) {
    reason = *refusal;
    return std::nullopt;
  }
  return shortPath;
}

// Whether the old rules, which the shell follows, open the very file
// `expected` under `shellPath`.
bool NamesTheFile(const std::wstring& shellPath, const FileId& expected) {
  const HANDLE handle = CreateFileW(shellPath.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::optional<FileId> id = FileIdOfHandle(handle);
  CloseHandle(handle);
  return id && *id == expected;
}

}  // namespace

std::optional<std::string> ShellNameRefusal(std::wstring_view path) {
  // The root ("C:", "\\\\server\\share") holds no name of the user's.
  size_t at = 0;
  if (path.size() >= 2 && path[1] == L':') {
    at = 2;
  } else if (path.substr(0, 2) == L"\\\\") {
    at = path.find(L'\\', path.find(L'\\', 2) + 1);
  }
  std::optional<std::string> refusal;
  while (at != std::wstring_view::npos && at < path.size()) {
    const size_t start = at + 1;
    const size_t end = std::min(path.find(L'\\', start), path.size());
    const std::wstring_view name = path.substr(start, end - start);
    if (IsDeviceName(name)) return std::string(kDeviceNameReason);
    if (!name.empty() && (name.back() == L'.' || name.back() == L' ') && name != L"." &&
        name != L"..") {
      refusal = kTrailingDotReason;
    }
    at = end;
  }
  if (refusal) return refusal;
  if (path.size() >= MAX_PATH) return std::string(kPathTooLongReason);
  return std::nullopt;
}

FileExistence FileExistsFollowingLinks(const std::string& path) {
  const std::wstring wide = win32::ExtendedPath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_INVALID_NAME)
      return {};
    // A file held open without sharing still shows in its folder's listing.
    if (ListedAsFile(wide)) return {true, {}};
    return {false, SystemFailure::Of(static_cast<int>(error))};
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
  if ((attributes & kReparsePoint) == 0) return {true, {}};
  return {LinkTargetExists(wide), {}};
}

std::optional<std::string> RecycleRefusal(const RecycleBinFacts& facts) {
  if (facts.driveType != DRIVE_FIXED || !facts.binAnswers) return std::string(kNoBinReason);
  if (facts.deletesAtOnce) return std::string(kDeletesAtOnceReason);
  if (facts.capacityMb && facts.fileSize > *facts.capacityMb * (uint64_t{1} << 20)) {
    return std::string(kTooLargeReason);
  }
  return std::nullopt;
}

TrashResult MoveToTrash(const TrashRequest& checked) {
  const std::wstring plain = win32::FullPathAsListed(win32::Widen(checked.path));
  const std::wstring wide = win32::ExtendedPath(plain);
  // Every folder on the way held until the shell is done, then the checks
  // again: what the shell is handed is what was checked, but for the file's
  // own entry, which another file inside the same held folder could still
  // replace (that file would be restorable from the bin).
  win32::HeldFolders held;
  std::string reason;
  if (!held.Hold(win32::ExtendedPath(checked.chosenFolder), wide, reason)) {
    return {false, reason};
  }
  const std::optional<FileIdentity> chosen = held.ChosenFolder();
  if (!chosen) return {false, SystemErrorText(static_cast<int>(GetLastError()))};
  if (static_cast<const FileId&>(*chosen) != checked.chosenFolderId) {
    return {false, kChosenFolderReplacedReason};
  }
  if (held.ThroughLink()) {
    switch (PlaceInFolder(checked.path, *chosen, reason)) {
      case Placement::Inside:
        break;
      case Placement::Outside:
        return {false, kOutsideFolderReason};
      case Placement::Unknown:
        return {false, reason};
    }
  }
  const std::optional<FileIdentity> now = IdentifyPath(checked.path, reason);
  if (!now) return {false, reason};
  if (*now != checked.read) return {false, kChangedSinceReadReason};

  // The shell deletes for good, without asking, what its recycle bin cannot
  // take: such a file stays instead.
  if (std::optional<std::string> refusal = RecycleRefusal(RecycleBinFactsFor(wide, plain)))
    return {false, *refusal};
  // The shell knows no extended-length path: it is handed a plain one, and
  // only once that is proved to open the very file that was checked.
  const std::optional<std::wstring> shellPath = ShellPathFor(wide, plain, reason);
  if (!shellPath) return {false, reason};
  if (!NamesTheFile(*shellPath, *now)) {
    return {false, ShellNameRefusal(plain).value_or(kPlainNameMissesReason)};
  }

  // The source list: the name, its NUL and the NUL that ends the list, sized
  // to the path.
  std::wstring sources = *shellPath;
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

// The recycle bin has no folder of its own in the user's trees.
std::string UserTrashFolder() { return {}; }

}  // namespace morvalin
