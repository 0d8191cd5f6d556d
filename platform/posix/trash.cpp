#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/any_length_path.h"
#include "platform/posix/trash_can.h"

namespace morvalin {

FileExistence FileExistsFollowingLinks(const std::string& path) {
  const int fd = posix::OpenAnyLength(path, O_PATH | O_CLOEXEC);
  if (fd < 0) {
    // Missing, or a link that leads nowhere: no file. Anything else is the
    // system failing to tell.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return {false, SystemFailure::Of(errno)};
  }
  struct stat info {};
  FileExistence result;
  if (fstat(fd, &info) != 0) {
    result.failure = SystemFailure::Of(errno);
  } else {
    result.exists = !S_ISDIR(info.st_mode);
  }
  close(fd);
  return result;
}

TrashResult MoveToTrash(const TrashRequest& request) {
  // Our own trash rather than a library's: it moves the file it checked,
  // from its folder's descriptor, and only once the restore information is
  // safely on disk.
  return posix::MoveCheckedFileToTrash(request);
}

}  // namespace morvalin
