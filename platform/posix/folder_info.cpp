#include "platform/folder_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/any_length_path.h"
#include "platform/system_error.h"

namespace morvalin {

namespace {

// 0 when `path` is a folder, else the errno of the failure.
int FolderOpenError(const std::string& path) {
  const int fd = posix::OpenAnyLength(path, O_PATH | O_DIRECTORY);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

}  // namespace

bool IsExistingFolder(const std::string& path) { return FolderOpenError(path) == 0; }

std::string FolderUnreachableReason(const std::string& path) {
  const int error = FolderOpenError(path);
  if (error == 0 || error == ENOENT || error == ENOTDIR) return {};
  return SystemErrorText(error);
}

}  // namespace morvalin
