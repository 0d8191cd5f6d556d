#include "platform/cache_folder.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/path_text.h"
#include "platform/posix/base_folders.h"
#include "platform/posix/file_system_kind.h"
#include "platform/system_error.h"

namespace morvalin {

namespace {

// The statfs type numbers of <linux/magic.h>, spelled out because ZFS and
// F2FS are not in every copy of it.
constexpr uint64_t kExt4 = 0xEF53;  // also ext2 and ext3
constexpr uint64_t kXfs = 0x58465342;
constexpr uint64_t kBtrfs = 0x9123683E;
constexpr uint64_t kF2fs = 0xF2F52010;
constexpr uint64_t kTmpfs = 0x01021994;
constexpr uint64_t kZfs = 0x2FC12FC1;

std::string UserCacheHome() {
  std::string cacheHome = posix::AbsoluteFromEnvironment("XDG_CACHE_HOME");
  if (!cacheHome.empty()) return cacheHome;
  const std::string home = posix::HomeFolder();
  return home.empty() ? std::string() : JoinPath(home, ".cache");
}

}  // namespace

bool TrustedFileSystemType(uint64_t type) {
  switch (type) {
    case kExt4:
    case kXfs:
    case kBtrfs:
    case kF2fs:
    case kTmpfs:
    case kZfs:
      return true;
    default:
      return false;
  }
}

std::string LocateCacheFolder() {
  std::string cacheHome = UserCacheHome();
  if (cacheHome.empty()) return {};
  if (cacheHome.back() != '/') cacheHome += '/';
  return cacheHome + "morvalin";
}

std::string PrepareCacheFolder(const std::string& folder) {
  const std::string target = folder.empty() || folder.back() == '/' ? folder : folder + '/';
  for (size_t end = target.find('/', 1); end != std::string::npos;
       end = target.find('/', end + 1)) {
    const std::string step = target.substr(0, end);
    if (mkdir(step.c_str(), 0700) == 0) continue;
    const int error = errno;
    struct stat info {};
    if (stat(step.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    return "cannot create folder \"" + step + "\": " + SystemErrorText(error);
  }
  return {};
}

int RenameCacheFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveCacheFile(const std::string& path) { return unlink(path.c_str()) == 0 ? 0 : errno; }

bool StatValuesTellContent(const std::string& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return false;
  return TrustedFileSystemType(static_cast<uint64_t>(info.f_type));
}

}  // namespace morvalin
