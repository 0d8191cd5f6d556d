// TempDir and ReadWholeFile over the Windows API. Paths use the system's
// separator: a relative part given with "/" is turned into "\". Every name
// reaches the system in the extended-length form, so a test can make a file
// named after a device or a folder whose name ends in a full stop.
#include "support/temp_dir.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/wide_text.h"

namespace morvalin::testing {

namespace {

using win32::ExtendedPath;
using win32::Narrow;

// Only '/' changes; trailing dots and spaces stay as they are, so "sub./x.dds" becomes
// "sub.\x.dds".
std::string WithBackslashes(std::string_view relative) {
  std::string out(relative);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// Removes a tree; read-only and hidden entries are made plain first.
void RemoveTree(const std::wstring& path) {  // extended-length
  // Called with an extended-length path, so children named after devices or ending in a dot are
  // reached under the names the listing gives.
  WIN32_FIND_DATAW data{};
  const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      // "." and ".." appear in the listing; recursing into them would loop or climb out of the
      // tree.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      // The attributes are cleared first because DeleteFileW and RemoveDirectoryW fail on
      // read-only entries.
      SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      // A folder that is a reparse point is removed as an entry and not entered, so nothing
      // outside the tree it links to is deleted.
      if (folder && !link) {
        RemoveTree(child);
      } else if (folder) {
        RemoveDirectoryW(child.c_str());
      } else {
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }
  // The folder is removed after its entries. Failures are ignored, so a leftover entry silently
  // leaves the folder in place.
  RemoveDirectoryW(path.c_str());
}

void MakeFolders(const std::string& path) {
  for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
    CreateDirectoryW(ExtendedPath(path.substr(0, at)).c_str(), nullptr);
  }
  CreateDirectoryW(ExtendedPath(path).c_str(), nullptr);
}

}  // namespace

TempDir::TempDir() {
  // The counter is shared by every TempDir in the process, and the process id keeps parallel test
  // processes apart.
  static std::atomic<unsigned> counter{0};
  wchar_t base[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  std::string folder = Narrow(std::wstring_view(base, length));
  // GetTempPathW ends its path with a backslash; dropping it keeps operator/ from doubling the
  // separator.
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  for (;;) {
    path_ = folder + "\\morvalin-test-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(counter.fetch_add(1));
    if (CreateDirectoryW(ExtendedPath(path_).c_str(), nullptr)) return;
    // A name that already exists moves on to the next counter value. Any other error is reported
    // once, and path_ then names a folder that was never created.
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot create " << path_;
      return;
    }
  }
}

TempDir::~TempDir() { RemoveTree(ExtendedPath(path_)); }

// For example, a path_ of "C:\T\m-1-0" joined with "a/b.dds" gives "C:\T\m-1-0\a\b.dds".
std::string TempDir::operator/(std::string_view relative) const {
  return path_ + "\\" + WithBackslashes(relative);
}

std::string TempDir::WriteFile(std::string_view relative, std::string_view content) const {
  const std::string full = *this / relative;
  MakeFolders(full.substr(0, full.rfind('\\')));
  // CREATE_ALWAYS truncates an existing file, so rewriting a name replaces its old content
  // completely.
  const HANDLE file =
      CreateFileW(ExtendedPath(full).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD wrote = 0;
  const bool ok =
      file != INVALID_HANDLE_VALUE &&
      ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &wrote, nullptr) &&
      wrote == content.size();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  // A failure is recorded without stopping the test, and the path is still returned.
  EXPECT_TRUE(ok) << "cannot write " << full;
  return full;
}

std::string TempDir::MakeDir(std::string_view relative) const {
  const std::string full = *this / relative;
  MakeFolders(full);
  return full;
}

std::string ReadWholeFile(const std::string& path) {
  // It shares everything, so it can read files that the code under test still holds open.
  const HANDLE file = CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  // A missing or unopenable file reads as an empty string, so it cannot be told apart from an
  // empty file.
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(file);
  return text;
}

}  // namespace morvalin::testing
