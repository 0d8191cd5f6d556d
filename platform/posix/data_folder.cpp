#include "platform/data_folder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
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

// Folders that hold what the system or its package manager installed. A
// program below one of them is an installed copy, whoever runs it: root may
// write /usr/bin, but its lists do not belong there.
constexpr std::string_view kSystemPrefixes[] = {"/usr/",   "/bin/",    "/sbin/", "/lib/", "/lib32/",
                                                "/lib64/", "/libx32/", "/opt/",  "/snap/"};

bool UnderSystemPrefix(const std::string& folder) {
  for (std::string_view prefix : kSystemPrefixes) {
    if (folder.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

// Whether a Debian package lists `folder` (without its trailing separator)
// among its files, as `dpkg-query --search` tells (it honours
// DPKG_ADMINDIR). A system without dpkg owns nothing this way.
bool OwnedByPackage(const std::string& folder) {
  // The search takes a pattern; a folder whose name holds a pattern's
  // characters is no package's.
  if (folder.find_first_of("*?[]\\") != std::string::npos) return false;
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "dpkg-query", option = "--search", pattern = folder;
  char* argv[] = {program.data(), option.data(), pattern.data(), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, "dpkg-query", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  std::string found;
  if (spawned == 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(output[0], buffer, sizeof buffer);
      if (got > 0) {
        found.append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        break;
      }
    }
  }
  close(output[0]);
  if (spawned != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Lines "package[, package]: path"; the pattern also matches what lies
  // below the folder, so only the folder's own line counts.
  const std::string line = ": " + folder;
  for (size_t start = 0; start < found.size();) {
    size_t end = found.find('\n', start);
    if (end == std::string::npos) end = found.size();
    if (end - start >= line.size() && found.compare(end - line.size(), line.size(), line) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// A copy in a folder a package owns was put there by an installer. Asked
// last, as it starts a program: only of a root-owned folder this process
// could write (root's, as a rule), since only root-owned folders belong to
// packages and a folder that cannot be written keeps no lists anyway.
bool InPackageFolder(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || info.st_uid != 0) return false;
  std::string withoutSeparator = folder;
  while (withoutSeparator.size() > 1 && withoutSeparator.back() == '/') withoutSeparator.pop_back();
  return OwnedByPackage(withoutSeparator);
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
  // An installed copy, under a system prefix or in a folder a package owns,
  // keeps its lists in each user's data folder, root's included.
  const std::string folder = WithTrailingSeparator(FullPathName(appPath));
  if (!UnderSystemPrefix(folder) && MayWriteFolder(appPath) && !InPackageFolder(folder)) {
    return {appPath, appPath, false};
  }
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
