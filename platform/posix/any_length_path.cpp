#include "platform/posix/any_length_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace morvalin::posix {

int OpenAnyLength(const std::string& path, int flags, mode_t mode) {
  if (path.size() < PATH_MAX) return open(path.c_str(), flags | O_CLOEXEC, mode);
  int base = AT_FDCWD;
  size_t start = 0;
  auto fail = [&base](int error) {
    if (base != AT_FDCWD) close(base);
    errno = error;
    return -1;
  };
  while (path.size() - start >= PATH_MAX) {
    // The longest run of whole names that one call accepts.
    const size_t cut = path.rfind('/', start + PATH_MAX - 1);
    if (cut == std::string::npos || cut < start || (cut == start && start == 0)) {
      return fail(ENAMETOOLONG);
    }
    if (cut > start) {
      // Only the right to pass through is needed on the way, as for a
      // single open of the whole path.
      const int next =
          openat(base, path.substr(start, cut - start).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (next < 0) return fail(errno);
      if (base != AT_FDCWD) close(base);
      base = next;
    }
    start = cut + 1;
  }
  const std::string rest = start < path.size() ? path.substr(start) : std::string(".");
  const int fd = openat(base, rest.c_str(), flags | O_CLOEXEC, mode);
  const int error = errno;
  if (base != AT_FDCWD) close(base);
  errno = error;
  return fd;
}

}  // namespace morvalin::posix
