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

}  // namespace

std::optional<FileIdentity> IdentifyPath(const std::string& path, std::string& error) {
  const QueryHandle handle(win32::Widen(path));
  std::optional<FileIdentity> identity = IdentityOf(handle);
  if (!identity) error = LastErrorText();
  return identity;
}

Placement PlaceInFolder(const std::string& path, const FileIdentity& folder, std::string& error) {
  std::wstring up;
  {
    const QueryHandle file(win32::Widen(path));
    if (!file.Open() || !FinalPathOf(file, up)) {
      error = LastErrorText();
      return Placement::Unknown;
    }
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

}  // namespace morvalin
