/*
 * Finds and guards the user's cache folder. LocateCacheFolder builds its path from XDG_CACHE_HOME
 * or the home folder. PrepareCacheFolder creates and checks each folder on the way, and
 * CheckCacheFile checks one file; both return an empty string when all is well and a message
 * otherwise. NonLocalFileSystemOf names a folder's file system when its type is in a fixed list.
 * The rename and remove wrappers return 0 or errno.
 */
#include "platform/cache_folder.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/path_text.h"
#include "platform/posix/base_folders.h"
#include "platform/system_error.h"

namespace morvalin {

namespace {

std::string UserCacheHome() {
  std::string cacheHome = posix::AbsoluteFromEnvironment("XDG_CACHE_HOME");
  if (!cacheHome.empty()) return cacheHome;
  const std::string home = posix::HomeFolder();
  return home.empty() ? std::string() : JoinPath(home, ".cache");
}

}  // namespace

// Empty when no base is known; "/tmp/c" and "/tmp/c/" both give "/tmp/c/morvalin".
std::string LocateCacheFolder() {
  std::string cacheHome = UserCacheHome();
  if (cacheHome.empty()) return {};
  if (cacheHome.back() != '/') cacheHome += '/';
  return cacheHome + "morvalin";
}

namespace {

std::string OwnerText(uid_t owner) { return "user " + std::to_string(owner); }

// readlink adds no NUL, so the text is cut to the length it returns; a failure gives empty text.
std::string LinkTarget(const std::string& path) {
  std::string target(4096, '\0');
  const ssize_t length = readlink(path.c_str(), target.data(), target.size());
  target.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return target;
}

}  // namespace

// For "/home/u/.cache/morvalin" the steps are "/home", "/home/u", "/home/u/.cache" and the folder
// itself; the search starts at index 1, so the root is no step, and an empty folder makes none.
std::string PrepareCacheFolder(const std::string& folder) {
  const uid_t user = geteuid();
  const std::string target = folder.empty() || folder.back() == '/' ? folder : folder + '/';
  for (size_t end = target.find('/', 1); end != std::string::npos;
       end = target.find('/', end + 1)) {
    const std::string step = target.substr(0, end);
    struct stat info {};
    if (lstat(step.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        return "cannot create folder \"" + step + "\": " + SystemErrorText(errno);
      }
      // Made only inside a folder of the user's own or the system's.
      const size_t slash = step.rfind('/');
      const std::string parent = slash == 0 ? std::string("/") : step.substr(0, slash);
      struct stat above {};
      if (stat(parent.c_str(), &above) == 0 && above.st_uid != user && above.st_uid != 0) {
        return "the folder \"" + parent + "\" belongs to " + OwnerText(above.st_uid) +
               ": no cache folder is made in it";
      }
      // EEXIST passes because another process may make the folder first; the lstat after it checks
      // what is there.
      if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) {
        return "cannot create folder \"" + step + "\": " + SystemErrorText(errno);
      }
      if (lstat(step.c_str(), &info) != 0) {
        return "cannot create folder \"" + step + "\": " + SystemErrorText(errno);
      }
    }
    // lstat does not follow links, so a link on the way is refused.
    if (S_ISLNK(info.st_mode)) {
      return "\"" + step + "\" is a link to \"" + LinkTarget(step) +
             "\": the cache is kept only where no link leads";
    }
    if (!S_ISDIR(info.st_mode)) {
      return "cannot create folder \"" + step + "\": " + SystemErrorText(ENOTDIR);
    }
    // Only the last step, the cache folder itself, must belong to the user.
    if (end + 1 == target.size() && info.st_uid != user) {
      return "the cache folder \"" + step + "\" belongs to " + OwnerText(info.st_uid) +
             ", not to the user running (" + OwnerText(user) + ")";
    }
  }
  return {};
}

std::string CheckCacheFile(const std::string& path) {
  struct stat info {};
  // A missing file raises no objection.
  if (lstat(path.c_str(), &info) != 0) return {};
  if (S_ISLNK(info.st_mode)) {
    return "the cache file \"" + path + "\" is a link to \"" + LinkTarget(path) +
           "\": it is not followed";
  }
  if (!S_ISREG(info.st_mode)) return "the cache file \"" + path + "\" is not a plain file";
  if (info.st_uid != geteuid()) {
    return "the cache file \"" + path + "\" belongs to " + OwnerText(info.st_uid) +
           ", not to the user running (" + OwnerText(geteuid()) + ")";
  }
  return {};
}

// Empty when statfs fails or the type number is not listed.
std::string NonLocalFileSystemOf(const std::string& folder) {
  struct statfs info {};
  if (statfs(folder.c_str(), &info) != 0) return {};
  switch (static_cast<uint64_t>(info.f_type)) {
    case 0x6969:
      return "NFS";
    case 0x517B:
    case 0xFF534D42:
    case 0xFE534D42:
      return "SMB";
    case 0x01021997:
      return "9P";
    case 0x5346414F:
    case 0x6B414653:
      return "AFS";
    case 0x00C36400:
      return "Ceph";
    case 0x0BD00BD0:
      return "Lustre";
    case 0x47504653:
      return "GPFS";
    case 0x564C:
      return "NCP";
    case 0x73757245:
      return "Coda";
    case 0x65735546:
      return "FUSE";
    default:
      return {};
  }
}

// Gives 0 on success, else errno.
int RenameCacheFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveCacheFile(const std::string& path) { return unlink(path.c_str()) == 0 ? 0 : errno; }

}  // namespace morvalin
