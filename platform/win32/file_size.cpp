/*
 * Reports a file's size in bytes through the extended-length path, so long paths work; a folder or
 * a path that cannot be queried gives 0.
 */
#include "platform/file_size.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace morvalin {

uint64_t FileSizeOrZero(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(win32::ExtendedPath(path).c_str(), GetFileExInfoStandard, &data))
    return 0;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace morvalin
