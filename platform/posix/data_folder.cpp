#include "platform/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/errors.h"
#include "platform/path_text.h"
#include "platform/posix/base_folders.h"
#include "platform/system_error.h"

namespace morvalin {

using posix::AbsoluteFromEnvironment;
using posix::HomeFolder;

namespace {

constexpr const char* kDataFolderName = "morvalin";

bool InOwnGroups(gid_t group) {
  if (group == getegid()) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int filled = getgroups(count, groups.data());
  for (int i = 0; i < filled; ++i) {
    if (groups[static_cast<size_t>(i)] == group) return true;
  }
  return false;
}

// Whether this process may create and rename files in `folder`. The kernel
// answers for an ordinary user (mode, ACLs, read-only mounts). Root passes
// every permission check on a writable mount, so for root the folder's own
// mode decides as it would for anyone with root's ids: a folder made
// read-only reads as one, and root's lists do not land in a folder the mode
// keeps from it.
bool MayWriteFolder(const std::string& folder) {
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  if (geteuid() != 0) return true;
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return false;
  if (info.st_uid == 0) return (info.st_mode & S_IWUSR) != 0;
  if (InOwnGroups(info.st_gid)) return (info.st_mode & S_IWGRP) != 0;
  return (info.st_mode & S_IWOTH) != 0;
}

}  // namespace

DataFolders LocateDataFolders(const std::string& appPath) {
  if (MayWriteFolder(appPath)) return {appPath, appPath, false};
  const std::string home = HomeFolder();
  std::string dataHome = AbsoluteFromEnvironment("XDG_DATA_HOME");
  if (dataHome.empty() && !home.empty()) dataHome = WithTrailingSeparator(home) + ".local/share";
  // With neither a home nor a data folder there is nowhere better: the lists
  // stay beside the program, and writing them reports why it cannot.
  if (dataHome.empty()) return {appPath, appPath, false};
  return {WithTrailingSeparator(WithTrailingSeparator(dataHome) + kDataFolderName),
          WithTrailingSeparator(home.empty() ? "/" : home), true};
}

void PrepareDataFolder(const DataFolders& folders) {
  if (!folders.userData) return;
  // Each missing folder on the way is made private to the user, as the
  // base-directory rules ask.
  const std::string& target = folders.lists;
  for (size_t end = target.find('/', 1); end != std::string::npos;
       end = target.find('/', end + 1)) {
    const std::string folder = target.substr(0, end);
    if (mkdir(folder.c_str(), 0700) == 0) continue;
    const int error = errno;
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    throw Exception("Cannot create folder \"" + folder + "\". " + SystemErrorText(error));
  }
}

}  // namespace morvalin
