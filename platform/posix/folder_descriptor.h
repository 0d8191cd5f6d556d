// Folders held open by descriptor. A step taken from a held folder acts on
// that folder, whatever another process does to the path that led to it
// meanwhile: a folder on the way renamed, or swapped for a link.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/common/platform_only.h"
#include "platform/real_location.h"

namespace morvalin::posix {

class FolderDescriptor {
 public:
  FolderDescriptor() = default;
  explicit FolderDescriptor(int fd) : fd_(fd) {}
  ~FolderDescriptor();
  FolderDescriptor(FolderDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderDescriptor& operator=(FolderDescriptor&& other) noexcept;
  FolderDescriptor(const FolderDescriptor&) = delete;
  FolderDescriptor& operator=(const FolderDescriptor&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Where a file system is mounted: the device, and the mount itself where
// the system tells it (two mounts of one device cannot rename between them).
struct MountKey {
  dev_t device = 0;
  uint64_t mountId = 0;
  bool hasMountId = false;
  bool operator==(const MountKey& other) const;
};

// The mount the object held by `fd` lies on; false with errno set.
bool MountOf(int fd, MountKey& key);

// Opens the folder `path`, links followed as open(2) follows them, at any
// length. Only passing through it is asked for (O_PATH), as a rename from
// it needs. Not open, with `error` set (an errno value), when it fails.
FolderDescriptor OpenFolderPath(const std::string& path, int& error);

// Opens the folder `name` inside `parent` without following a link. A link
// there fails with ENOTDIR on Linux (measured on 6.18, with and without
// O_PATH: the same error as a plain file) and with ELOOP where a system
// reports the link itself, as O_NOFOLLOW alone does: a caller that must
// tell a link takes either and asks fstatat. `flags` adds to
// O_DIRECTORY | O_NOFOLLOW.
FolderDescriptor OpenSubfolder(int parent, const std::string& name, int flags, int& error);

// Whether the folder held by `folder` is the folder `top` (a stat of it)
// or lies below it, going up one ".." at a time from where each step
// really arrived. Unknown with `error` set when a step fails.
Placement PlaceHeldFolder(int folder, const struct stat& top, int& error);

}  // namespace morvalin::posix
