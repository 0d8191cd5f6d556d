/*
 * Holds folders by descriptor and places them relative to a known top folder. A FolderDescriptor
 * owns its descriptor and closes it on destruction or on move-assignment; a moved-from one holds
 * -1. MountOf reads the device and, where statx reports it, the mount id, and MountKey equality
 * ignores the id when either side lacks it. PlaceHeldFolder climbs one ".." at a time from the
 * held folder, comparing device and inode with the top's stat at each step.
 */
#include "platform/posix/folder_descriptor.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/any_length_path.h"

namespace morvalin::posix {

FolderDescriptor::~FolderDescriptor() {
  if (fd_ >= 0) close(fd_);
}

FolderDescriptor& FolderDescriptor::operator=(FolderDescriptor&& other) noexcept {
  // Self-move is skipped, so the descriptor is not closed and then kept.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool MountKey::operator==(const MountKey& other) const {
  if (device != other.device) return false;
  // When either side has no mount id, the device alone decides.
  return !hasMountId || !other.hasMountId || mountId == other.mountId;
}

bool MountOf(int fd, MountKey& key) {
  struct statx info {};
  if (statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &info) != 0) return false;
  key.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  key.hasMountId = (info.stx_mask & STATX_MNT_ID) != 0;
  key.mountId = key.hasMountId ? info.stx_mnt_id : 0;
  return true;
}

FolderDescriptor OpenFolderPath(const std::string& path, int& error) {
  FolderDescriptor folder(OpenAnyLength(path, O_PATH | O_DIRECTORY));
  if (!folder.IsOpen()) error = errno;
  return folder;
}

FolderDescriptor OpenSubfolder(int parent, const std::string& name, int flags, int& error) {
  FolderDescriptor folder(
      openat(parent, name.c_str(), flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.IsOpen()) error = errno;
  return folder;
}

Placement PlaceHeldFolder(int folder, const struct stat& top, int& error) {
  FolderDescriptor current(openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (;;) {
    struct stat here {};
    if (!current.IsOpen() || fstat(current.Get(), &here) != 0) break;
    if (here.st_dev == top.st_dev && here.st_ino == top.st_ino) return Placement::Inside;
    FolderDescriptor parent(openat(current.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat above {};
    if (!parent.IsOpen() || fstat(parent.Get(), &above) != 0) break;
    // The root is its own parent.
    if (above.st_dev == here.st_dev && above.st_ino == here.st_ino) return Placement::Outside;
    current = std::move(parent);
  }
  // errno here comes from whichever openat or fstat failed last.
  error = errno;
  return Placement::Unknown;
}

}  // namespace morvalin::posix
