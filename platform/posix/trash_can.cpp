#include "platform/posix/trash_can.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/posix/folder_descriptor.h"
#include "platform/posix/stat_identity.h"
#include "platform/posix/trash_info.h"
#include "platform/posix/trash_mounts.h"
#include "platform/system_error.h"

namespace morvalin::posix {

namespace {

constexpr const char* kInfoEnding = ".trashinfo";
// Names tried in one trash before it is given up: the name itself, nine
// numbered, the rest random, so a clash past the first few is next to
// impossible.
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

// `name` inside the folder `folder`, for messages.
std::string Inside(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder a mount is mounted at, held, and its path.
struct MountTop {
  FolderDescriptor folder;
  std::string path;
  std::string reason;  // why it cannot be found; empty when it was
};

// Up from `folder` while the parent lies on the same device: the mount's top
// where the system names no mount ids (a Btrfs subvolume then passes for a
// mount of its own).
FolderDescriptor TopByDevice(int folder, const MountKey& mount) {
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

// $topdir of the mount `mount`: the folder the mount table names for it,
// proved to be that mount's root through its descriptor.
MountTop TopOfMount(int folder, const MountKey& mount, TrashCalls& calls) {
  MountTop top;
  if (!mount.hasMountId) {
    top.folder = TopByDevice(folder, mount);
    const std::optional<std::string> path =
        top.folder.IsOpen() ? PathOfDescriptor(top.folder.Get()) : std::nullopt;
    if (!path) {
      top.reason = Because("its file system's mount point cannot be found", errno);
      top.folder = FolderDescriptor();
      return top;
    }
    top.path = *path;
    return top;
  }
  std::string table;
  if (const int error = calls.MountTable(table); error != 0) {
    top.reason = Because("the mount table cannot be read", error);
    return top;
  }
  const std::optional<std::string> point = MountPointIn(table, mount.mountId);
  if (!point) {
    top.reason = "its file system is missing from the mount table";
    return top;
  }
  int error = 0;
  FolderDescriptor held = OpenFolderPath(*point, error);
  if (!held.IsOpen()) {
    top.reason = Because("its file system's mount point " + *point + " cannot be opened", error);
    return top;
  }
  MountKey heldMount;
  if (!MountOf(held.Get(), heldMount) || !heldMount.hasMountId ||
      heldMount.mountId != mount.mountId || IsMountRoot(held.Get()) == false) {
    // Another file system mounted over it, or the table out of date.
    top.reason = "its file system's mount point " + *point + " leads elsewhere";
    return top;
  }
  top.folder = std::move(held);
  top.path = *point;
  return top;
}

// The path of `name` in the folder `folder` relative to the mount's top, as
// a trash there records it, so that the disk restores to the same place
// wherever it is mounted later; nothing when the folder's place below the
// top cannot be proved (the folder was removed, or its path is too long for
// the system to name).
std::optional<std::string> PathBelowTop(const MountTop& top, int folder, const std::string& name) {
  const std::optional<std::string> real = PathOfDescriptor(folder);
  if (!real) return std::nullopt;
  std::string below;
  if (*real != top.path) {
    const std::string prefix = top.path == "/" ? "/" : top.path + "/";
    if (real->compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    below = real->substr(prefix.size());
  }
  // The names walked down from the top, no link followed, must reach the
  // very folder: the system's name for it is only a hint.
  FolderDescriptor at(openat(top.folder.Get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (size_t start = 0; !below.empty() && at.IsOpen();) {
    const size_t slash = below.find('/', start);
    const std::string part = below.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    int error = 0;
    at = OpenSubfolder(at.Get(), part, O_PATH, error);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  struct stat reached {
  }, held{};
  if (!at.IsOpen() || fstat(at.Get(), &reached) != 0 || fstat(folder, &held) != 0 ||
      reached.st_dev != held.st_dev || reached.st_ino != held.st_ino) {
    return std::nullopt;
  }
  return below.empty() ? name : below + "/" + name;
}

struct TrashFolders {
  FolderDescriptor files;
  FolderDescriptor info;   // readable, so that it can be synced
  std::string path;        // the trash folder, for messages
  MountTop top;            // the mount's top for a trash there; not open for the home trash
  std::string reason;      // why there is none; empty when there is
  std::string passedOver;  // a shared trash of the mount that failed its checks, and why
};

// Why the trash folder `folder` at `path` may not be used; empty when it is
// this user's alone. Whoever else may write in a trash can delete what it
// holds for good.
std::string NotOwnReason(const FolderDescriptor& folder, const std::string& path) {
  struct stat info {};
  if (fstat(folder.Get(), &info) != 0)
    return Because("the trash " + path + " cannot be used", errno);
  if (info.st_uid != geteuid())
    return "the trash " + path + " is not used: it belongs to another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "the trash " + path + " is not used: other users may write in it";
  }
  return {};
}

// The files and info folders of the trash `trash` at `path`, made when
// missing, each checked to be this user's alone, as the trash itself.
TrashFolders PartsOf(const FolderDescriptor& trash, const std::string& path) {
  TrashFolders parts;
  parts.path = path;
  if (std::string why = NotOwnReason(trash, path); !why.empty()) {
    parts.reason = std::move(why);
    return parts;
  }
  int error = 0;
  FolderDescriptor files = OpenOrMakeSubfolder(trash.Get(), "files", O_PATH, error);
  FolderDescriptor info;
  if (files.IsOpen()) info = OpenOrMakeSubfolder(trash.Get(), "info", O_RDONLY, error);
  if (!info.IsOpen()) {
    parts.reason = Because("the trash " + path + " cannot be used", error);
    return parts;
  }
  for (const auto& [part, name] : {std::pair{&files, "files"}, std::pair{&info, "info"}}) {
    if (std::string why = NotOwnReason(*part, Inside(path, name)); !why.empty()) {
      parts.reason = std::move(why);
      return parts;
    }
  }
  parts.files = std::move(files);
  parts.info = std::move(info);
  return parts;
}

// The mount's shared trash $topdir/.Trash/$uid, when an administrator made
// .Trash a real folder with the sticky bit and this user's folder in it
// passes the checks. Otherwise not open, and `passedOver` says why when the
// user should hear of it: a .Trash that fails its checks is never used.
TrashFolders SharedTrash(const MountTop& top, const std::string& uid) {
  TrashFolders none;
  const std::string sharedPath = Inside(top.path, ".Trash");
  int error = 0;
  const FolderDescriptor shared = OpenSubfolder(top.folder.Get(), ".Trash", O_PATH, error);
  if (!shared.IsOpen()) {
    struct stat entry {};
    if (error != ENOENT && fstatat(top.folder.Get(), ".Trash", &entry, AT_SYMLINK_NOFOLLOW) == 0) {
      none.passedOver = "the shared trash " + sharedPath + " was passed over: it is " +
                        (S_ISLNK(entry.st_mode) ? "a link" : "not a folder");
    }
    return none;
  }
  struct stat sharedInfo {};
  if (fstat(shared.Get(), &sharedInfo) != 0 || (sharedInfo.st_mode & S_ISVTX) == 0) {
    none.passedOver =
        "the shared trash " + sharedPath + " was passed over: it lacks the sticky bit";
    return none;
  }
  // A folder of this user's that cannot be made there is no fault to report.
  const FolderDescriptor mine = OpenOrMakeSubfolder(shared.Get(), uid, O_PATH, error);
  if (!mine.IsOpen()) return none;
  TrashFolders parts = PartsOf(mine, Inside(sharedPath, uid));
  if (!parts.info.IsOpen()) none.passedOver = parts.reason;
  return parts.info.IsOpen() ? std::move(parts) : std::move(none);
}

// The trash for a file in `folder`, on the same mount: the home trash when
// it is there (on the same device too: a Btrfs subvolume is one), else the
// mount's $topdir/.Trash/$uid, else $topdir/.Trash-$uid.
TrashFolders TrashFor(int folder, TrashCalls& calls) {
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
    return PartsOf(trash, home);
  }
  MountTop top = TopOfMount(folder, mount, calls);
  if (!top.folder.IsOpen()) {
    none.reason = top.reason;
    return none;
  }
  const std::string uid = std::to_string(geteuid());
  TrashFolders shared = SharedTrash(top, uid);
  if (shared.info.IsOpen()) {
    shared.top = std::move(top);
    return shared;
  }
  const std::string ownPath = Inside(top.path, ".Trash-" + uid);
  int error = 0;
  const FolderDescriptor own =
      OpenOrMakeSubfolder(top.folder.Get(), ".Trash-" + uid, O_PATH, error);
  if (!own.IsOpen()) {
    none.reason = Because("the trash " + ownPath + " cannot be made", error);
    return none;
  }
  TrashFolders parts = PartsOf(own, ownPath);
  parts.top = std::move(top);
  parts.passedOver = std::move(shared.passedOver);
  return parts;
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

int TrashCalls::MountTable(std::string& text) { return ReadMountTable(text); }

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

  const TrashFolders trash = TrashFor(folder, calls);
  if (!trash.info.IsOpen()) return {false, trash.reason};
  // Relative to the mount's top in a trash there, so that a disk mounted
  // elsewhere later restores to its own folder; absolute in the home trash.
  std::optional<std::string> original;
  if (trash.top.folder.IsOpen()) original = PathBelowTop(trash.top, folder, name);
  if (!original) original = path[0] == '/' ? path : FullPathName(path);
  const std::string info = TrashInfoText(*original, std::time(nullptr));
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
      // Within one mount: the trash lies in another Btrfs subvolume (or
      // quota project), and a trash never copies.
      if (error == EXDEV) {
        return {false,
                Because("the trash " + trash.path + " cannot take it without copying", error)};
      }
      return {false, Because("the trash cannot take it", error)};
    }
    if (SameEntry(trash.files.Get(), trashName, entry)) return {true, {}, trash.passedOver};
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
