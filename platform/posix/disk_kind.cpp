#include "platform/disk_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <vector>

#include "platform/posix/any_length_path.h"

namespace morvalin {

bool FileLooksCached(const std::string& path) {
#ifdef RWF_NOWAIT
  constexpr int64_t kProbe = 64 << 10;
  const int fd = posix::OpenAnyLength(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  bool cached = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (cached) {
    // A read that may not wait answers from memory only: short or refused
    // when the pages are not there.
    std::vector<char> scratch(kProbe);
    const int64_t size = info.st_size;
    // A file no longer than one probe is asked once.
    const int64_t starts[] = {0, size - kProbe};
    for (const int64_t at : std::span(starts, size > kProbe ? 2 : 1)) {
      const int64_t wanted = std::min(kProbe, size - at);
      iovec part{scratch.data(), static_cast<size_t>(wanted)};
      // A refusal starts the system reading: ask no further.
      if (wanted > 0 && preadv2(fd, &part, 1, at, RWF_NOWAIT) != wanted) {
        cached = false;
        break;
      }
    }
  }
  close(fd);
  return cached;
#else
  (void)path;
  return false;
#endif
}

namespace {

// "1" or "0" from a queue/rotational file; nothing when it is absent.
int ReadFlag(const std::string& path) {
  std::ifstream in(path);
  int value = -1;
  if (in >> value) return value;
  return -1;
}

}  // namespace

DiskKind DiskKindOf(const std::string& folder) {
  const int fd = posix::OpenAnyLength(folder, O_PATH | O_CLOEXEC);
  if (fd < 0) return DiskKind::Unknown;
  struct stat info {};
  const bool known = fstat(fd, &info) == 0;
  close(fd);
  if (!known) return DiskKind::Unknown;
  // The block device of the file system; a partition keeps its disk's queue
  // one level up.
  const std::string device = "/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":" +
                             std::to_string(minor(info.st_dev));
  char* resolved = realpath(device.c_str(), nullptr);
  if (resolved == nullptr) return DiskKind::Unknown;
  const std::string path = resolved;
  std::free(resolved);
  int flag = ReadFlag(path + "/queue/rotational");
  if (flag < 0) flag = ReadFlag(path + "/../queue/rotational");
  if (flag == 1) return DiskKind::Rotational;
  return flag == 0 ? DiskKind::SolidState : DiskKind::Unknown;
}

}  // namespace morvalin
