#include "platform/real_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <vector>

#include "platform/path_text.h"
#include "platform/posix/any_length_path.h"
#include "platform/posix/link_limit.h"
#include "platform/posix/path_folding.h"
#include "platform/posix/stat_identity.h"
#include "platform/system_error.h"

namespace morvalin {

namespace {

// The entry `path` names, a link itself and not its target, at any length:
// looked up in its folder, which is opened a piece at a time. -1 with errno
// set, else the folder's descriptor, for the caller to close.
int OpenFolderOfEntry(const std::string& path, std::string& name) {
  name = NamePartOf(path);
  return posix::OpenAnyLength(FolderPartOf(path), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int LstatAnyLength(const std::string& path, struct stat& entry) {
  if (path.size() < PATH_MAX) return lstat(path.c_str(), &entry);
  std::string name;
  const int folder = OpenFolderOfEntry(path, name);
  if (folder < 0) return -1;
  const int done = fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW);
  const int error = errno;
  close(folder);
  errno = error;
  return done;
}

ssize_t ReadLinkAnyLength(const std::string& path, char* buffer, size_t size) {
  if (path.size() < PATH_MAX) return readlink(path.c_str(), buffer, size);
  std::string name;
  const int folder = OpenFolderOfEntry(path, name);
  if (folder < 0) return -1;
  const ssize_t got = readlinkat(folder, name.c_str(), buffer, size);
  const int error = errno;
  close(folder);
  errno = error;
  return got;
}

// The target of the link `path`, taken from the link's own folder.
bool FollowLink(std::string& path, std::string& error) {
  std::vector<char> target(256);
  for (;;) {
    const ssize_t got = ReadLinkAnyLength(path, target.data(), target.size());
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

// The target of the link that `parts` names, read from the folder that holds
// it; false when it is no link or cannot be read.
bool ReadLinkOf(const std::vector<std::string>& parts, std::string& target) {
  std::string folder = "/";
  for (size_t i = 0; i + 1 < parts.size(); ++i) folder += parts[i] + "/";
  const int fd = posix::OpenAnyLength(folder, O_PATH | O_DIRECTORY);
  if (fd < 0) return false;
  std::vector<char> buffer(256);
  ssize_t got = 0;
  while ((got = readlinkat(fd, parts.back().c_str(), buffer.data(), buffer.size())) >= 0 &&
         static_cast<size_t>(got) == buffer.size()) {
    buffer.resize(buffer.size() * 2);
  }
  close(fd);
  if (got <= 0) return false;
  target.assign(buffer.data(), static_cast<size_t>(got));
  return true;
}

void PushPartsToFront(const std::string& path, std::deque<std::string>& pending) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

}  // namespace

std::string posix::FoldPathAsTheSystemDoes(const std::string& absolute) {
  std::deque<std::string> pending;
  PushPartsToFront(absolute, pending);
  std::vector<std::string> parts;
  int hops = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      parts.push_back(std::move(part));
      continue;
    }
    if (parts.empty()) continue;  // the root is its own parent
    std::string target;
    if (hops < kMaxLinkHops && ReadLinkOf(parts, target)) {
      // Where the link leads, then the ".." again from there.
      ++hops;
      parts.pop_back();
      if (target.front() == '/') parts.clear();
      pending.push_front("..");
      PushPartsToFront(target, pending);
      continue;
    }
    parts.pop_back();
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

std::optional<FileIdentity> IdentifyPath(const std::string& path, std::string& error) {
  struct stat info {};
  if (path.size() < PATH_MAX) {
    if (stat(path.c_str(), &info) != 0) {
      error = SystemErrorText(errno);
      return std::nullopt;
    }
    return IdentityFrom(info);
  }
  // Folders may nest deeper than one system call takes.
  const int fd = posix::OpenAnyLength(path, O_PATH | O_CLOEXEC);
  if (fd < 0 || fstat(fd, &info) != 0) {
    error = SystemErrorText(errno);
    if (fd >= 0) close(fd);
    return std::nullopt;
  }
  close(fd);
  return IdentityFrom(info);
}

Placement PlaceInFolder(const std::string& path, const FileIdentity& folder, std::string& error) {
  // The file's own links first: a link counts by its target.
  std::string real = path;
  for (int hops = 0;; ++hops) {
    struct stat entry {};
    if (LstatAnyLength(real, entry) != 0) {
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
  int current = posix::OpenAnyLength(FolderPartOf(real), O_PATH | O_DIRECTORY | O_CLOEXEC);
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

namespace {

// `path` with every link resolved; nothing when it cannot be.
std::optional<std::string> RealPathOf(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string result(real);
  std::free(real);
  return result;
}

bool LiesWithin(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
          (folder.back() == '/' || path[folder.size()] == '/'));
}

}  // namespace

std::optional<FolderLink> FolderLinkLeadingOut(const std::string& chosenFolder,
                                               const std::string& path) {
  const std::string prefix = WithTrailingSeparator(chosenFolder);
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) {
    return std::nullopt;
  }
  const std::optional<std::string> chosen = RealPathOf(chosenFolder);
  if (!chosen) return std::nullopt;
  for (size_t slash = path.find('/', prefix.size()); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string way = path.substr(0, slash);
    struct stat entry {};
    if (lstat(way.c_str(), &entry) != 0) return std::nullopt;
    if (!S_ISLNK(entry.st_mode)) continue;
    const std::optional<std::string> target = RealPathOf(way);
    if (!target) return std::nullopt;
    if (!LiesWithin(*target, *chosen)) return FolderLink{way, *target};
  }
  return std::nullopt;
}

}  // namespace morvalin
