#include "platform/real_location.h"

#include <windows.h>

#include "platform/system_error.h"
#include "platform/wide_text.h"
#include "platform/win32/handle_identity.h"

namespace morvalin {

namespace {

std::string LastErrorText() { return SystemErrorText(static_cast<int>(GetLastError())); }

// A handle for asking about a file or folder, links followed; it takes no
// access to the content and lets everybody else in.
class QueryHandle {
 public:
  explicit QueryHandle(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~QueryHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  QueryHandle(const QueryHandle&) = delete;
  QueryHandle& operator=(const QueryHandle&) = delete;

  bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_;
};

std::optional<FileIdentity> IdentityOf(const QueryHandle& handle) {
  if (!handle.Open()) return std::nullopt;
  return IdentityOfHandle(handle.Get());
}

// The path of the open file with every link and junction resolved.
bool FinalPathOf(const QueryHandle& handle, std::wstring& path) {
  path.assign(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got =
        GetFinalPathNameByHandleW(handle.Get(), path.data(), static_cast<DWORD>(path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (got == 0) return false;
    if (got < path.size()) {
      path.resize(got);
      return true;
    }
    path.assign(got + 1, L'\0');
  }
}

// A link (symbolic link, junction) itself, or an entry that cannot be asked.
bool IsLink(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

constexpr const char* kUnfollowedLinkReason =
    "a link on its way cannot be followed to its end, so it cannot be told to lie in the chosen "
    "folder";

}  // namespace

std::optional<FileIdentity> IdentifyPath(const std::string& path, std::string& error) {
  const QueryHandle handle(win32::ExtendedPath(path));
  std::optional<FileIdentity> identity = IdentityOf(handle);
  if (!identity) error = LastErrorText();
  return identity;
}

Placement PlaceInFolder(const std::string& path, const FileIdentity& folder, std::string& error) {
  std::wstring up;
  // Wine answers the final path of a file only within MAX_PATH. Where it
  // cannot be had, the path as written is walked up instead, which holds
  // only while no entry on the way is a link.
  bool asWritten = false;
  {
    const QueryHandle file(win32::ExtendedPath(path));
    if (!file.Open()) {
      error = LastErrorText();
      return Placement::Unknown;
    }
    if (!FinalPathOf(file, up)) {
      up = win32::ExtendedPath(path);
      asWritten = true;
    }
  }
  if (asWritten && IsLink(up)) {
    error = kUnfollowedLinkReason;
    return Placement::Unknown;
  }
  // Up from the folder the file really is in, comparing each folder's
  // volume and file index with the chosen folder's.
  for (;;) {
    const size_t slash = up.find_last_of(L'\\');
    if (slash == std::wstring::npos) return Placement::Outside;
    std::wstring parent = up.substr(0, slash);
    const bool root = !parent.empty() && parent.back() == L':';
    if (root) parent += L'\\';
    if (parent == up) return Placement::Outside;
    if (asWritten && IsLink(parent)) {
      error = kUnfollowedLinkReason;
      return Placement::Unknown;
    }
    const std::optional<FileIdentity> here = IdentityOf(QueryHandle(parent));
    if (!here) {
      error = LastErrorText();
      return Placement::Unknown;
    }
    if (FileId(*here) == FileId(folder)) return Placement::Inside;
    if (root) return Placement::Outside;
    up = std::move(parent);
  }
}

namespace {

// The folder `path` names with every link and junction resolved, without
// the "\\?\" the system puts before it; nothing when it cannot be told.
std::optional<std::wstring> RealFolderOf(const std::wstring& path) {
  const QueryHandle handle(path);
  std::wstring real;
  if (!handle.Open() || !FinalPathOf(handle, real)) return std::nullopt;
  if (real.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + real.substr(7);
  if (real.rfind(L"\\\\?\\", 0) == 0) return real.substr(4);
  return real;
}

// Names on Windows are told apart without regard to letter case.
bool LiesWithin(const std::wstring& path, const std::wstring& folder) {
  if (path.size() < folder.size()) return false;
  if (CompareStringOrdinal(path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
                           static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  return path.size() == folder.size() || folder.back() == L'\\' || path[folder.size()] == L'\\';
}

}  // namespace

std::optional<FolderLink> FolderLinkLeadingOut(const std::string& chosenFolder,
                                               const std::string& path) {
  std::string prefix = chosenFolder;
  if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  const std::optional<std::wstring> chosen = RealFolderOf(win32::ExtendedPath(chosenFolder));
  if (!chosen) return std::nullopt;
  for (size_t slash = path.find('\\', prefix.size()); slash != std::string::npos;
       slash = path.find('\\', slash + 1)) {
    const std::string way = path.substr(0, slash);
    const std::wstring wide = win32::ExtendedPath(way);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) continue;
    const std::optional<std::wstring> target = RealFolderOf(wide);
    if (!target) return std::nullopt;
    if (!LiesWithin(*target, *chosen)) return FolderLink{way, win32::Narrow(*target)};
  }
  return std::nullopt;
}

}  // namespace morvalin
