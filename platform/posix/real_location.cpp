#include "platform/real_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/path_text.h"
#include "platform/posix/link_limit.h"
#include "platform/posix/stat_identity.h"
#include "platform/system_error.h"

namespace morvalin {

namespace {

// The target of the link `path`, taken from the link's own folder.
bool FollowLink(std::string& path, std::string& error) {
  std::vector<char> target(256);
  for (;;) {
    const ssize_t got = readlink(path.c_str(), target.data(), target.size());
    if (got < 0) {
      error = SystemErrorText(errno);
      return false;
    }
    if (static_cast<size_t>(got) < target.size()) {
      const std::string to(target.data(), static_cast<size_t>(got));
      path = !to.empty() && to[0] == '/' ? to : JoinPath(FolderPartOf(path), to);
      return true;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

std::optional<FileIdentity> IdentifyPath(const std::string& path, std::string& error) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    error = SystemErrorText(errno);
    return std::nullopt;
  }
  return IdentityFrom(info);
}

Placement PlaceInFolder(const std::string& path, const FileIdentity& folder, std::string& error) {
  // The file's own links first: a link counts by its target.
  std::string real = path;
  for (int hops = 0;; ++hops) {
    struct stat entry {};
    if (lstat(real.c_str(), &entry) != 0) {
      error = SystemErrorText(errno);
      return Placement::Unknown;
    }
    if (!S_ISLNK(entry.st_mode)) break;
    if (hops == kMaxLinkHops) {
      error = SystemErrorText(ELOOP);
      return Placement::Unknown;
    }
    if (!FollowLink(real, error)) return Placement::Unknown;
  }
  // Then up from the folder it is in, one ".." at a time from a descriptor
  // of where the last step really arrived, so each step is the real parent
  // whatever links the written path passes through, and no path grows.
  int current = open(FolderPartOf(real).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (;;) {
    struct stat here {};
    if (current < 0 || fstat(current, &here) != 0) break;
    if (IdFrom(here) == FileId(folder)) {
      close(current);
      return Placement::Inside;
    }
    const int parent = openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(current);
    current = parent;
    struct stat above {};
    if (current < 0 || fstat(current, &above) != 0) break;
    // The root is its own parent.
    if (IdFrom(above) == IdFrom(here)) {
      close(current);
      return Placement::Outside;
    }
  }
  error = SystemErrorText(errno);
  if (current >= 0) close(current);
  return Placement::Unknown;
}

}  // namespace morvalin
