#include "platform/file_stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/path_text.h"
#include "platform/posix/any_length_path.h"
#include "platform/posix/file_system_kind.h"
#include "platform/posix/link_limit.h"
#include "platform/posix/stat_identity.h"
#include "platform/system_error.h"

namespace morvalin {

namespace {

// What a user is told when another program holds the file.
constexpr const char* kInUseText = "The file is in use by another program";
constexpr const char* kNotAFileText = "Not a regular file";

// Advisory lock over the whole file: shared for readers, exclusive for
// writers. Returns 0, or the errno of a conflict. File systems without lock
// support count as unlocked, as there is nobody to respect.
int LockWholeFile(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  const int error = errno;
  if (error == EAGAIN || error == EACCES) return error;
  return 0;
}

// The file that replacing `shownName` would replace.
struct ReplaceTarget {
  std::string path;  // the file itself, after the links that lead to it
  bool exists = false;
  mode_t mode = 0;
};

// Where a list file may be replaced, and where not: a regular file, or a
// link that leads to one. Every other kind (folder, device, FIFO, socket) is
// refused, and so is a link to one, so a link planted in the program folder
// cannot turn a device into a file. Inside a world-writable sticky folder a
// link is followed only when its owner is the user or the folder's owner,
// which is the system's own protection against links planted by others,
// kept here even where the system has it turned off.
ReplaceTarget ResolveTarget(const std::string& shownName) {
  ReplaceTarget target;
  target.path = shownName;
  for (int followed = 0;; ++followed) {
    struct stat info {};
    if (lstat(target.path.c_str(), &info) != 0) {
      const int error = errno;
      // A missing file is made anew; a link to nothing is not.
      if (error == ENOENT && followed == 0) return target;
      throw EFCreateError(shownName, SystemErrorText(error));
    }
    if (S_ISREG(info.st_mode)) {
      target.exists = true;
      target.mode = info.st_mode;
      return target;
    }
    if (S_ISDIR(info.st_mode)) throw EFCreateError(shownName, SystemErrorText(EISDIR));
    if (!S_ISLNK(info.st_mode)) throw EFCreateError(shownName, kNotAFileText);
    if (followed == kMaxLinkHops) throw EFCreateError(shownName, SystemErrorText(ELOOP));

    const std::string folder = FolderPartOf(target.path);
    struct stat folderInfo {};
    if (stat(folder.c_str(), &folderInfo) != 0)
      throw EFCreateError(shownName, SystemErrorText(errno));
    const bool sharedSticky =
        (folderInfo.st_mode & S_ISVTX) != 0 && (folderInfo.st_mode & S_IWOTH) != 0;
    if (sharedSticky && info.st_uid != geteuid() && info.st_uid != folderInfo.st_uid) {
      throw EFCreateError(shownName, SystemErrorText(EACCES));
    }
    std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
    const ssize_t length = readlink(target.path.c_str(), link.data(), link.size());
    if (length < 0) throw EFCreateError(shownName, SystemErrorText(errno));
    link.resize(static_cast<size_t>(length));
    // Joined without folding "..": the system resolves it below the real
    // folder, as it would when following the link.
    target.path = link.starts_with('/') ? link : JoinPath(folder, link);
  }
}

// The refusal that replacing `target` would meet. A file without write
// permission is read-only to us, even for root.
int ReplaceRefusal(const ReplaceTarget& target) {
  if (target.exists) {
    if (faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    if ((target.mode & S_IWUSR) == 0) return EACCES;
  }
  // The new content is written beside the file, then renamed over it.
  if (faccessat(AT_FDCWD, FolderPartOf(target.path).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return errno;
  return 0;
}

constexpr std::string_view kTemporaryTag = ".tmp-";
constexpr size_t kTemporaryRandomLength = 6;  // mkostemp's XXXXXX

// True for a name that a writer of `name` gives its temporary file.
bool IsTemporaryNameOf(std::string_view entry, const std::string& name) {
  const size_t prefix = 1 + name.size() + kTemporaryTag.size();
  return entry.size() == prefix + kTemporaryRandomLength && entry.front() == '.' &&
         entry.substr(1, name.size()) == name &&
         entry.substr(1 + name.size(), kTemporaryTag.size()) == kTemporaryTag;
}

// Removes the temporary files that writers of `name` left behind in
// `folder` when they were killed. A running writer holds a lock on its own
// temporary file, so a file that can be locked has no writer any more. Only
// the user's own regular files are touched.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name,
                            const std::string& own) {
  const int folderFd = posix::OpenAnyLength(folder, O_RDONLY | O_DIRECTORY);
  if (folderFd < 0) return;
  DIR* dir = fdopendir(folderFd);
  if (dir == nullptr) {
    close(folderFd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    if (!IsTemporaryNameOf(entry->d_name, name) || own == entry->d_name) continue;
    const int fd = openat(dirfd(dir), entry->d_name,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    struct stat now {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        LockWholeFile(fd, F_RDLCK) == 0 &&
        fstatat(dirfd(dir), entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == info.st_dev && now.st_ino == info.st_ino) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
    close(fd);
  }
  closedir(dir);
}

}  // namespace

TFileStream::TFileStream(const std::string& path) : path_(path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is cleared once we know
  // this is a regular file.
  fd_ = posix::OpenAnyLength(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  TakeOpened();
}

TFileStream::TFileStream(FileHandle folder, const std::string& name, const std::string& path)
    : path_(path) {
  fd_ = openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  TakeOpened();
}

void TFileStream::TakeOpened() {
  if (fd_ < 0) throw EFOpenError(FullPathName(path_), SystemErrorText(errno));
  struct stat info {};
  std::string failure;
  if (fstat(fd_, &info) != 0) {
    failure = SystemErrorText(errno);
  } else if (S_ISDIR(info.st_mode)) {
    failure = SystemErrorText(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    failure = kNotAFileText;
  } else if (LockWholeFile(fd_, F_RDLCK) != 0) {
    failure = kInUseText;
  }
  if (!failure.empty()) {
    close(fd_);
    fd_ = -1;
    throw EFOpenError(FullPathName(path_), failure);
  }
  size_ = info.st_size;
  identity_ = IdentityFrom(info);
}

void TFileStream::PrepareToRead() const {
  // Left to the first read: a file whose digest the cache gives is opened
  // and never read, and these calls cost as much as the open. The file is
  // a regular one, so O_NONBLOCK, the only status flag set at the open,
  // goes; the advice widens the system's read-ahead.
  if (preparedToRead_) return;
  preparedToRead_ = true;
  fcntl(fd_, F_SETFL, 0);
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) close(fd_);
}

int64_t TFileStream::Size() const { return size_; }

bool TFileStream::StatValuesTellContent() const {
  struct statfs info {};
  if (fstatfs(fd_, &info) != 0) return false;
  return TrustedFileSystemType(static_cast<uint64_t>(info.f_type));
}

bool TFileStream::SizeIsLength() const {
  struct statfs info {};
  if (fstatfs(fd_, &info) != 0) return false;
  return SizesAreLengthsOn(static_cast<uint64_t>(info.f_type));
}

void TFileStream::SetPosition(int64_t position) {
  if (lseek(fd_, position, SEEK_SET) < 0) {
    throw EReadError(FullPathName(path_), SystemErrorText(errno));
  }
  position_ = position;
}

size_t TFileStream::Read(void* buffer, size_t count) {
  PrepareToRead();
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const size_t request = std::min<size_t>(count - done, SSIZE_MAX);
    const ssize_t got = read(fd_, out + done, request);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EReadError(FullPathName(path_), SystemErrorText(errno));
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  position_ += static_cast<int64_t>(done);
  if (done < count) CheckUnchangedAtEnd();
  return done;
}

void TFileStream::WillRead(int64_t offset, int64_t length) const {
  PrepareToRead();
  if (length > 0) posix_fadvise(fd_, offset, length, POSIX_FADV_WILLNEED);
}

size_t TFileStream::ReadInMemoryAt(int64_t offset, void* buffer, size_t count) const {
#ifdef RWF_NOWAIT
  iovec part{buffer, count};
  // A read that may not wait answers from memory only: short or refused
  // while the pages are still on their way.
  const ssize_t got = preadv2(fd_, &part, 1, offset, RWF_NOWAIT);
  return got > 0 ? static_cast<size_t>(got) : 0;
#else
  (void)offset;
  (void)buffer;
  (void)count;
  return 0;
#endif
}

void TFileStream::CheckUnchangedAtEnd() {
  struct stat info {};
  if (fstat(fd_, &info) != 0) {
    changedWhileRead_ = true;
    return;
  }
  const FileIdentity now = IdentityFrom(info);
  if (now != identity_) changedWhileRead_ = true;
}

void CheckCanReplace(const std::string& path) {
  const std::string shownName = FullPathName(path);
  const ReplaceTarget target = ResolveTarget(shownName);
  if (const int error = ReplaceRefusal(target); error != 0)
    throw EFCreateError(shownName, SystemErrorText(error));
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& path) : shownName_(FullPathName(path)) {
  const ReplaceTarget target = ResolveTarget(shownName_);
  path_ = target.path;
  if (const int error = ReplaceRefusal(target); error != 0)
    throw EFCreateError(shownName_, SystemErrorText(error));

  mode_t mode = 0;
  if (target.exists) {
    mode = target.mode & 07777;
    // O_NOFOLLOW and the second look: what was checked is what is locked.
    targetLockFd_ = open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (targetLockFd_ < 0) throw EFCreateError(shownName_, SystemErrorText(errno));
    struct stat opened {};
    std::string failure;
    if (fstat(targetLockFd_, &opened) != 0) {
      failure = SystemErrorText(errno);
    } else if (!S_ISREG(opened.st_mode)) {
      failure = kNotAFileText;
    } else if (LockWholeFile(targetLockFd_, F_WRLCK) != 0) {
      failure = kInUseText;
    }
    if (!failure.empty()) {
      close(targetLockFd_);
      targetLockFd_ = -1;
      throw EFCreateError(shownName_, failure);
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  const std::string folder = FolderPartOf(path_);
  const std::string name = NamePartOf(path_);
  for (;;) {
    tempPath_ = JoinPath(folder, "." + name + std::string(kTemporaryTag) + "XXXXXX");
    fd_ = mkostemp(tempPath_.data(), O_CLOEXEC);
    if (fd_ < 0) {
      const int error = errno;
      tempPath_.clear();
      if (targetLockFd_ >= 0) close(targetLockFd_);
      targetLockFd_ = -1;
      throw EFCreateError(shownName_, SystemErrorText(error));
    }
    // The lock tells other instances that this temporary file is in use.
    // One of them may have taken it for a leftover in the moment before the
    // lock; then the name no longer leads here and a new one is made.
    LockWholeFile(fd_, F_WRLCK);
    struct stat mine {};
    struct stat named {};
    if (fstat(fd_, &mine) == 0 && lstat(tempPath_.c_str(), &named) == 0 &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
      break;
    }
    close(fd_);
    fd_ = -1;
  }
  fchmod(fd_, mode);
  RemoveStaleTemporaries(folder, name, NamePartOf(tempPath_));
}

TAtomicFileWriter::~TAtomicFileWriter() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !tempPath_.empty()) unlink(tempPath_.c_str());
  if (targetLockFd_ >= 0) close(targetLockFd_);
}

void TAtomicFileWriter::Write(const void* data, size_t count) {
  const auto* in = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t wrote = write(fd_, in, std::min<size_t>(count, SSIZE_MAX));
    if (wrote < 0 && errno == EINTR) continue;
    // A request that writes nothing, or fails (disk full, file too large),
    // ends the write; the temporary file is dropped and the old one stays.
    if (wrote < 0) throw EWriteError(shownName_, SystemErrorText(errno));
    if (wrote == 0) throw EWriteError(shownName_, SystemErrorText(ENOSPC));
    in += wrote;
    count -= static_cast<size_t>(wrote);
  }
}

void TAtomicFileWriter::Sync() {
  if (synced_) return;
  // A file system may only find out at the flush that the disk is full.
  if (fsync(fd_) != 0) throw EWriteError(shownName_, SystemErrorText(errno));
  synced_ = true;
}

namespace {

// Flushes the folder's entries, so that a rename in it survives a crash.
// 0, or the errno of a failed flush. A folder we cannot open for reading,
// or a file system that cannot flush folders, has nothing more to offer.
int SyncFolder(const std::string& folder) {
  const int fd = posix::OpenAnyLength(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int error = fsync(fd) == 0 ? 0 : errno;
  if (error == EINVAL || error == EROFS) error = 0;
  close(fd);
  return error;
}

}  // namespace

void TAtomicFileWriter::Commit() {
  Sync();
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw EWriteError(shownName_, SystemErrorText(errno));
  if (rename(tempPath_.c_str(), path_.c_str()) != 0) {
    throw EFCreateError(shownName_, SystemErrorText(errno));
  }
  committed_ = true;
  // The rename itself made lasting. A flush that fails is reported, not
  // passed over: the new content, itself flushed above, is in place, but
  // whether the rename survives a crash is not known.
  if (const int error = SyncFolder(FolderPartOf(path_)); error != 0)
    throw EWriteError(shownName_, SystemErrorText(error));
}

}  // namespace morvalin
