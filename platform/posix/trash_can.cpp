#include "platform/posix/trash_can.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/posix/folder_descriptor.h"
#include "platform/posix/stat_identity.h"
#include "platform/posix/trash_info.h"
#include "platform/system_error.h"

namespace morvalin::posix {

namespace {

constexpr const char* kInfoEnding = ".trashinfo";
// Names tried in one trash before it is given up: the first ten numbered,
// the rest random, so a clash past the first few is next to impossible.
constexpr int kNameAttempts = 40;

std::string Because(const std::string& what, int error) {
  return what + ": " + SystemErrorText(error);
}

// The folder that holds the file, reached from the chosen folder, and the
// file's name in it.
struct FileFolder {
  FolderDescriptor folder;
  std::string name;
  std::string reason;  // why it could not be reached; empty when it was
};

// The names below the chosen folder that lead to the file, its own last;
// empty when `path` does not lie below `chosenFolder` as the search writes
// paths (folder, "/", names).
std::vector<std::string> NamesBelow(const std::string& chosenFolder, const std::string& path) {
  std::string prefix = chosenFolder;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return {};
  std::vector<std::string> names;
  size_t start = prefix.size();
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string name = path.substr(start, slash - start);
    if (name.empty() || name == "." || name == "..") return {};
    names.push_back(name);
    if (slash == std::string::npos) return names;
    start = slash + 1;
  }
}

FileFolder ReachFileFolder(const std::string& chosenFolder, const FileId& chosenFolderId,
                           const std::string& path) {
  FileFolder result;
  std::vector<std::string> names = NamesBelow(chosenFolder, path);
  if (names.empty()) {
    result.reason = kOutsideFolderReason;
    return result;
  }
  result.name = names.back();
  names.pop_back();
  int error = 0;
  // The chosen folder as the search reached it, links included.
  FolderDescriptor current = OpenFolderPath(chosenFolder, error);
  struct stat top {};
  if (!current.IsOpen() || fstat(current.Get(), &top) != 0) {
    result.reason = Because("the chosen folder cannot be opened", error != 0 ? error : errno);
    return result;
  }
  if (IdFrom(top) != chosenFolderId) {
    result.reason = kChosenFolderReplacedReason;
    return result;
  }
  bool throughLink = false;
  for (const std::string& name : names) {
    FolderDescriptor next = OpenSubfolder(current.Get(), name, O_PATH, error);
    struct stat entry {};
    if (!next.IsOpen() && (error == ENOTDIR || error == ELOOP) &&
        fstatat(current.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(entry.st_mode)) {
      // A folder link the search followed: taken only when the folder it
      // leads to proves to lie inside the chosen folder, below.
      next =
          FolderDescriptor(openat(current.Get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!next.IsOpen()) error = errno;
      throughLink = true;
    }
    if (!next.IsOpen()) {
      result.reason = SystemErrorText(error);
      return result;
    }
    current = std::move(next);
  }
  if (throughLink) {
    switch (PlaceHeldFolder(current.Get(), top, error)) {
      case Placement::Inside:
        break;
      case Placement::Outside:
        result.reason = kOutsideFolderReason;
        return result;
      case Placement::Unknown:
        result.reason = SystemErrorText(error);
        return result;
    }
  }
  result.folder = std::move(current);
  return result;
}

// Why the entry `name` of `folder` is not the file that was read; empty when
// it is. A link counts by its target, and the link itself is what moves, so
// nothing it leads to leaves its place. `entry` is what the folder holds.
std::string CheckEntry(int folder, const std::string& name, const FileIdentity& read,
                       struct stat& entry) {
  if (fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return kNoFileReason;
  struct stat target = entry;
  if (S_ISLNK(entry.st_mode) && fstatat(folder, name.c_str(), &target, 0) != 0) {
    return kNoFileReason;
  }
  if (!S_ISREG(target.st_mode)) return kNoFileReason;
  if (IdentityFrom(target) != read) return kChangedSinceReadReason;
  return {};
}

// The folder `name` inside `parent`, made (for this user alone) when it is
// missing. Never through a link.
FolderDescriptor OpenOrMakeSubfolder(int parent, const std::string& name, int flags, int& error) {
  FolderDescriptor folder = OpenSubfolder(parent, name, flags, error);
  if (folder.IsOpen() || error != ENOENT) return folder;
  if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    error = errno;
    return folder;
  }
  return OpenSubfolder(parent, name, flags, error);
}

// The folder at `path`, made with its missing parents when it is missing.
FolderDescriptor OpenOrMakeFolderPath(const std::string& path, int& error) {
  FolderDescriptor folder = OpenFolderPath(path, error);
  if (folder.IsOpen() || error != ENOENT) return folder;
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    int parentError = 0;
    if (!OpenOrMakeFolderPath(path.substr(0, slash), parentError).IsOpen()) {
      error = parentError;
      return folder;
    }
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error = errno;
    return folder;
  }
  return OpenFolderPath(path, error);
}

// The mount of `path`, or of the nearest folder above it that exists. A
// plain file on the way (ENOTDIR) is climbed over like a missing folder: the
// trash is made above it, or says why it cannot be.
bool MountOfNearest(std::string path, MountKey& mount) {
  for (;;) {
    int error = 0;
    const FolderDescriptor folder = OpenFolderPath(path.empty() ? "/" : path, error);
    if (folder.IsOpen()) return MountOf(folder.Get(), mount);
    const size_t slash = path.find_last_of('/');
    if ((error != ENOENT && error != ENOTDIR) || slash == std::string::npos || path.empty()) {
      return false;
    }
    path.resize(slash);
  }
}

// The folder the mount that `folder` lies on is mounted at: up from it
// while the parent is on the same mount.
FolderDescriptor TopOfMount(int folder, const MountKey& mount) {
  FolderDescriptor current(openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  while (current.IsOpen()) {
    FolderDescriptor parent(openat(current.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat here {
    }, above{};
    MountKey parentMount;
    if (!parent.IsOpen() || fstat(current.Get(), &here) != 0 || fstat(parent.Get(), &above) != 0 ||
        !MountOf(parent.Get(), parentMount) || !(parentMount == mount) ||
        (here.st_dev == above.st_dev && here.st_ino == above.st_ino)) {
      break;
    }
    current = std::move(parent);
  }
  return current;
}

struct TrashFolders {
  FolderDescriptor files;
  FolderDescriptor info;  // readable, so that it can be synced
  std::string reason;     // why there is none; empty when there is
};

// The files and info folders of the trash `trash`, made when missing.
TrashFolders PartsOf(const FolderDescriptor& trash) {
  TrashFolders parts;
  int error = 0;
  parts.files = OpenOrMakeSubfolder(trash.Get(), "files", O_PATH, error);
  if (parts.files.IsOpen()) parts.info = OpenOrMakeSubfolder(trash.Get(), "info", O_RDONLY, error);
  if (!parts.info.IsOpen()) parts.reason = Because("the trash cannot be used", error);
  return parts;
}

// A trash folder on a shared file system must be this user's own folder.
bool OwnFolder(const FolderDescriptor& folder) {
  struct stat info {};
  return folder.IsOpen() && fstat(folder.Get(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == geteuid();
}

// The trash for a file in `folder`, on the same mount: the home trash when
// it is there, else the mount's $topdir/.Trash/$uid when an administrator
// made .Trash a real folder with the sticky bit, else $topdir/.Trash-$uid.
TrashFolders TrashFor(int folder) {
  TrashFolders none;
  MountKey mount;
  if (!MountOf(folder, mount)) {
    none.reason = Because("its file system cannot be examined", errno);
    return none;
  }
  const std::string home = UserTrashFolder();
  MountKey homeMount;
  if (MountOfNearest(home, homeMount) && homeMount == mount) {
    int error = 0;
    const FolderDescriptor trash = OpenOrMakeFolderPath(home, error);
    if (!trash.IsOpen()) {
      none.reason = Because("the trash " + home + " cannot be made", error);
      return none;
    }
    return PartsOf(trash);
  }
  const FolderDescriptor top = TopOfMount(folder, mount);
  if (!top.IsOpen()) {
    none.reason = Because("its file system cannot be examined", errno);
    return none;
  }
  const std::string uid = std::to_string(geteuid());
  int error = 0;
  const FolderDescriptor shared = OpenSubfolder(top.Get(), ".Trash", O_PATH, error);
  struct stat sharedInfo {};
  if (shared.IsOpen() && fstat(shared.Get(), &sharedInfo) == 0 &&
      (sharedInfo.st_mode & S_ISVTX) != 0) {
    const FolderDescriptor mine = OpenOrMakeSubfolder(shared.Get(), uid, O_PATH, error);
    if (OwnFolder(mine)) return PartsOf(mine);
  }
  const FolderDescriptor own = OpenOrMakeSubfolder(top.Get(), ".Trash-" + uid, O_PATH, error);
  if (!own.IsOpen()) {
    none.reason = Because("no trash can be made on its file system", error);
    return none;
  }
  if (!OwnFolder(own)) {
    none.reason = "the trash folder .Trash-" + uid + " of its file system is not this user's";
    return none;
  }
  return PartsOf(own);
}

// Writes the whole info file `infoName` and syncs it and its folder;
// errno-style error, 0 on success. What was written is removed on failure.
int WriteInfoDurably(TrashCalls& calls, int infoFolder, const std::string& infoName,
                     const std::string& text) {
  const int fd = openat(infoFolder, infoName.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int error = 0;
  for (size_t done = 0; done < text.size() && error == 0;) {
    const ssize_t wrote = calls.Write(fd, text.data() + done, text.size() - done);
    if (wrote > 0) {
      done += static_cast<size_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else {
      error = wrote < 0 ? errno : EIO;
    }
  }
  if (error == 0 && calls.Fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  // The name must last too, or a crash could leave a moved file without it.
  if (error == 0 && calls.Fsync(infoFolder) != 0) error = errno;
  if (error != 0) unlinkat(infoFolder, infoName.c_str(), 0);
  return error;
}

bool SameEntry(int folder, const std::string& name, const struct stat& was) {
  struct stat now {};
  return fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         now.st_dev == was.st_dev && now.st_ino == was.st_ino;
}

}  // namespace

TrashCalls& TrashCalls::Real() {
  static TrashCalls calls;
  return calls;
}

ssize_t TrashCalls::Write(int fd, const void* data, size_t size) { return write(fd, data, size); }

int TrashCalls::Fsync(int fd) { return fsync(fd); }

int TrashCalls::RenameNoReplace(int fromFolder, const std::string& from, int toFolder,
                                const std::string& to) {
  const int done = renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE);
  if (done == 0 || errno != EINVAL) return done;
  // A file system without the flag: the trash's folders are this user's
  // alone, so a look first is as good.
  struct stat existing {};
  if (fstatat(toFolder, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return -1;
  }
  return renameat(fromFolder, from.c_str(), toFolder, to.c_str());
}

TrashResult MoveCheckedFileToTrash(const TrashRequest& request, TrashCalls& calls) {
  const std::string& path = request.path;
  const FileIdentity& read = request.read;
  const FileFolder reached = ReachFileFolder(request.chosenFolder, request.chosenFolderId, path);
  if (!reached.folder.IsOpen()) return {false, reached.reason};
  const int folder = reached.folder.Get();
  const std::string& name = reached.name;
  struct stat entry {};
  if (std::string why = CheckEntry(folder, name, read, entry); !why.empty()) return {false, why};

  const TrashFolders trash = TrashFor(folder);
  if (!trash.info.IsOpen()) return {false, trash.reason};
  const std::string info =
      TrashInfoText(path[0] == '/' ? path : FullPathName(path), std::time(nullptr));
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string trashName = TrashNameCandidate(name, attempt);
    const std::string infoName = trashName + kInfoEnding;
    if (const int error = WriteInfoDurably(calls, trash.info.Get(), infoName, info); error != 0) {
      if (error == EEXIST) continue;
      return {false, Because("its restore information cannot be written", error)};
    }
    if (calls.RenameNoReplace(folder, name, trash.files.Get(), trashName) != 0) {
      const int error = errno;
      unlinkat(trash.info.Get(), infoName.c_str(), 0);
      if (error == EEXIST) continue;
      return {false, Because("the trash cannot take it", error)};
    }
    if (SameEntry(trash.files.Get(), trashName, entry)) return {true, {}};
    // Another file was renamed to its name between the check and the move:
    // that one goes back.
    if (calls.RenameNoReplace(trash.files.Get(), trashName, folder, name) == 0) {
      unlinkat(trash.info.Get(), infoName.c_str(), 0);
      return {false, kChangedSinceReadReason};
    }
    return {false, std::string(kChangedSinceReadReason) +
                       "; what took its place is in the trash as " + trashName};
  }
  return {false, "the trash holds too many files of its name"};
}

}  // namespace morvalin::posix

namespace morvalin {

std::string UserTrashFolder() {
  // A relative XDG_DATA_HOME is ignored, as the base directory rules say.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/Trash";
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
    home = env;
  } else if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
    home = user->pw_dir;
  }
  return home + "/.local/share/Trash";
}

}  // namespace morvalin
