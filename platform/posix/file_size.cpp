#include "platform/file_size.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/any_length_path.h"

namespace morvalin {

uint64_t FileSizeOrZero(const std::string& path) {
  struct stat info {};
  // Asked once per file found: one call where the path fits in one, the
  // opener piece by piece only where it does not.
  bool known = stat(path.c_str(), &info) == 0;
  if (!known && errno == ENAMETOOLONG) {
    const int fd = posix::OpenAnyLength(path, O_PATH | O_CLOEXEC);
    if (fd >= 0) {
      known = fstat(fd, &info) == 0;
      close(fd);
    }
  }
  if (!known || info.st_size < 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

}  // namespace morvalin
