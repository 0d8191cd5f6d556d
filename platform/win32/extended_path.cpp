#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/wide_text.h"

namespace morvalin::win32 {

namespace {

constexpr std::wstring_view kExtended = L"\\\\?\\";
constexpr std::wstring_view kExtendedUnc = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevice = L"\\\\.\\";

bool StartsWith(std::wstring_view text, std::wstring_view start) {
  return text.substr(0, start.size()) == start;
}

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The plain form of a path the system wrote in the extended form.
std::wstring PlainFrom(std::wstring path) {
  if (StartsWith(path, kExtendedUnc)) return L"\\" + path.substr(kExtendedUnc.size() - 1);
  if (StartsWith(path, kExtended)) return path.substr(kExtended.size());
  return path;
}

std::wstring CurrentFolder() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return L"C:\\";
    if (length < buffer.size()) return PlainFrom(std::wstring(buffer.data(), length));
    buffer.resize(length + 1);
  }
}

// The current folder of drive `letter` ("X:" followed by no separator names
// it); the drive's root when the system keeps none.
std::wstring CurrentFolderOfDrive(wchar_t letter) {
  const wchar_t drive[3] = {letter, L':', L'\0'};
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length =
        GetFullPathNameW(drive, static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return std::wstring(drive) + L"\\";
    if (length < buffer.size()) return PlainFrom(std::wstring(buffer.data(), length));
    buffer.resize(length + 1);
  }
}

// Length of the root of an absolute path: "C:" of "C:\...", "\\server\share"
// of a share's path; 0 for any other.
size_t AbsoluteRootLength(std::wstring_view path) {
  if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && path[2] == L'\\') return 2;
  if (path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\') {
    const size_t server = path.find(L'\\', 2);
    if (server == std::wstring_view::npos) return path.size();
    const size_t share = path.find(L'\\', server + 1);
    return share == std::wstring_view::npos ? path.size() : share;
  }
  return 0;
}

}  // namespace

std::wstring FullPathAsListed(std::wstring_view given) {
  // Already in the system's own forms: taken as they are.
  if (StartsWith(given, kExtended) || StartsWith(given, kDevice)) return std::wstring(given);
  std::wstring path(given);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  if (AbsoluteRootLength(path) == 0) {
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') {
      path = CurrentFolderOfDrive(path[0]) + L"\\" + path.substr(2);
    } else if (!path.empty() && path[0] == L'\\') {
      const std::wstring current = CurrentFolder();
      path = current.substr(0, AbsoluteRootLength(current)) + path;
    } else {
      path = CurrentFolder() + L"\\" + path;
    }
    if (AbsoluteRootLength(path) == 0) return path;  // a current folder of no known form
  }
  const size_t rootLength = AbsoluteRootLength(path);
  // "." and empty parts fold away and ".." takes the part before it, as the
  // system does; every other name stays exactly as it is, trailing full
  // stops and blanks and device names included.
  std::vector<std::wstring_view> parts;
  const std::wstring_view rest = std::wstring_view(path).substr(rootLength);
  for (size_t at = 0; at < rest.size();) {
    size_t end = rest.find(L'\\', at);
    if (end == std::wstring_view::npos) end = rest.size();
    const std::wstring_view part = rest.substr(at, end - at);
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::wstring full = path.substr(0, rootLength);
  if (parts.empty()) return full + L"\\";
  for (const std::wstring_view part : parts) {
    full += L'\\';
    full += part;
  }
  return full;
}

std::wstring ExtendedPath(std::wstring_view given) {
  const std::wstring full = FullPathAsListed(given);
  if (StartsWith(full, kExtended) || StartsWith(full, kDevice)) return full;
  if (StartsWith(full, L"\\\\")) return std::wstring(kExtendedUnc) + full.substr(2);
  if (AbsoluteRootLength(full) == 2) return std::wstring(kExtended) + full;
  return full;
}

std::wstring ExtendedPath(std::string_view utf8) { return ExtendedPath(Widen(utf8)); }

}  // namespace morvalin::win32
