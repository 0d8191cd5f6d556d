#include "platform/trash.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/any_length_path.h"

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

TrashResult MoveToTrash(const std::string& path) {
  // GIO takes the path as bytes, so a name that is not valid UTF-8 is
  // trashed and restorable like any other.
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  TrashResult result;
  result.moved = g_file_trash(file, nullptr, &error) != FALSE;
  if (!result.moved) {
    result.reason =
        error != nullptr && error->message != nullptr ? error->message : "the trash refused it";
  }
  if (error != nullptr) g_error_free(error);
  g_object_unref(file);
  return result;
}

}  // namespace morvalin
