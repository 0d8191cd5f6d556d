#include "platform/data_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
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

std::string WholeFile(const std::string& path) {
  std::string content;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      content.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(fd);
  return content;
}

// Whether a Debian package lists `folder` (without its trailing separator)
// among its files: dpkg keeps one list of paths per package, a line each, in
// its database (DPKG_ADMINDIR, as dpkg itself reads it, else
// /var/lib/dpkg).
bool OwnedByPackage(const std::string& folder) {
  const char* adminDir = std::getenv("DPKG_ADMINDIR");
  std::string info = adminDir != nullptr && adminDir[0] != '\0' ? adminDir : "/var/lib/dpkg";
  info += "/info";
  const std::unique_ptr<DIR, int (*)(DIR*)> lists(opendir(info.c_str()), closedir);
  if (!lists) return false;
  std::string line(1, '\n');
  line += folder;
  line += '\n';
  while (const dirent* entry = readdir(lists.get())) {
    const size_t length = std::strlen(entry->d_name);
    if (length < 6 || std::strcmp(entry->d_name + length - 5, ".list") != 0) continue;
    const std::string content = WholeFile(info + "/" + entry->d_name);
    if (content.compare(0, line.size() - 1, line, 1) == 0 ||
        content.find(line) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// A copy under a system prefix, or in a folder a package owns, was put there
// by an installer and keeps its lists in each user's data folder, root's
// included. Only a root-owned folder can belong to a package, so a copy in
// the user's own folder never pays for reading the package database.
bool IsInstalledCopy(const std::string& folder) {
  if (UnderSystemPrefix(folder)) return true;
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
  if (!IsInstalledCopy(WithTrailingSeparator(FullPathName(appPath))) && MayWriteFolder(appPath)) {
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
