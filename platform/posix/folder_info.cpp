/*
 * Sorts a path into folder, no folder or unreachable by opening it for passing through only.
 */
#include "platform/folder_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/any_length_path.h"
#include "platform/system_error.h"

namespace morvalin {

FolderLookup LookUpFolder(const std::string& path) {
  const int fd = posix::OpenAnyLength(path, O_PATH | O_DIRECTORY);
  if (fd >= 0) {
    close(fd);
    return {FolderLookup::Found::Folder, 0, {}};
  }
  const int error = errno;
  // Any other errno, such as EACCES, is returned with its text.
  if (error == ENOENT || error == ENOTDIR) return {FolderLookup::Found::NoFolder, 0, {}};
  return {FolderLookup::Found::Unreachable, error, SystemErrorText(error)};
}

}  // namespace morvalin
