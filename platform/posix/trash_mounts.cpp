/*
 * Finds where a mount lies by reading /proc/self/mountinfo and matching the mount id in the first
 * field of a line. It also asks the system, through /proc/self/fd and statx, which path an open
 * descriptor names and whether it is a mount root. ReadMountTable supplies the text that
 * MountPointIn parses; the functions share no state.
 */
#include "platform/posix/trash_mounts.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace morvalin::posix {

namespace {

// The table escapes a space, tab, line feed and backslash as \ooo.
std::string Unescaped(const std::string& field) {
  std::string plain;
  plain.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // Only a backslash followed by three octal digits is decoded, and the first digit must be 0 to
    // 3 so the value fits a byte. "\040" gives 32, a space. Any other backslash is kept as it is.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        plain += static_cast<char>(((a - '0') << 6) | ((b - '0') << 3) | (c - '0'));
        i += 3;
        continue;
      }
    }
    plain += field[i];
  }
  return plain;
}

}  // namespace

std::optional<std::string> MountPointIn(const std::string& table, uint64_t mountId) {
  const std::string id = std::to_string(mountId);
  for (size_t start = 0; start < table.size();) {
    // A last line without a line feed ends at the end of the table.
    size_t end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    // Fields: mount id, parent id, major:minor, root, mount point, ...
    std::vector<std::string> fields;
    // Fields are split on single spaces, and only the first five are taken before the line ends.
    for (size_t at = start; at < end && fields.size() < 5;) {
      const size_t space = table.find(' ', at);
      // A space found on a later line does not count, so the field stops at the end of this line.
      const size_t stop = space == std::string::npos || space > end ? end : space;
      fields.push_back(table.substr(at, stop - at));
      at = stop + 1;
    }
    // The id is compared as decimal text, and a mount point that does not start with "/" is passed
    // over.
    if (fields.size() == 5 && fields[0] == id && !fields[4].empty() && fields[4][0] == '/') {
      return Unescaped(fields[4]);
    }
    start = end + 1;
  }
  return std::nullopt;
}

int ReadMountTable(std::string& text) {
  const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  // The text is cleared only after the open succeeds, so an open failure leaves `text` untouched.
  // A read error leaves in it what was read so far.
  text.clear();
  char buffer[16384];
  int error = 0;
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      // An interrupted read is retried rather than taken as a failure.
      continue;
    } else {
      if (got < 0) error = errno;
      break;
    }
  }
  close(fd);
  return error;
}

std::optional<std::string> PathOfDescriptor(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(PATH_MAX, '\0');
  const ssize_t got = readlink(link.c_str(), path.data(), path.size());
  // readlink does not end its result with a null. A result that fills the whole buffer may have
  // been cut short, so it gives nothing, as does a target that is not an absolute path.
  if (got <= 0 || static_cast<size_t>(got) >= path.size() || path[0] != '/') return std::nullopt;
  path.resize(static_cast<size_t>(got));
  return path;
}

std::optional<bool> IsMountRoot(int fd) {
  struct statx info {};
  // AT_EMPTY_PATH makes statx examine the descriptor itself. When stx_attributes_mask lacks
  // STATX_ATTR_MOUNT_ROOT, the kernel did not report that attribute, so the answer is nothing
  // rather than no.
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) != 0 ||
      (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0) {
    return std::nullopt;
  }
  return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

}  // namespace morvalin::posix
