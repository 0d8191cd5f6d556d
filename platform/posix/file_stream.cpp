#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/errors.h"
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

std::string FolderOf(const std::string& fullPath) {
  const size_t slash = fullPath.rfind('/');
  return slash == 0 ? std::string("/") : fullPath.substr(0, slash);
}

}  // namespace

TFileStream::TFileStream(const std::string& path) : path_(path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is cleared once we know
  // this is a regular file.
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) throw EFOpenError(FullPathName(path), SystemErrorText(errno));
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
    throw EFOpenError(FullPathName(path), failure);
  }
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  size_ = info.st_size;
  identity_ = IdentityFrom(info);
  posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) close(fd_);
}

int64_t TFileStream::Size() const { return size_; }

void TFileStream::SetPosition(int64_t position) {
  if (lseek(fd_, position, SEEK_SET) < 0) {
    throw EReadError(FullPathName(path_), SystemErrorText(errno));
  }
  position_ = position;
}

size_t TFileStream::Read(void* buffer, size_t count) {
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

void TFileStream::CheckUnchangedAtEnd() {
  struct stat info {};
  if (fstat(fd_, &info) != 0) {
    changedWhileRead_ = true;
    return;
  }
  const FileIdentity now = IdentityFrom(info);
  if (now.size != identity_.size || now.modifiedNs != identity_.modifiedNs) changedWhileRead_ = true;
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& path) {
  path_ = FullPathName(path);
  // Write through a link to where it points, as replacing the file in place
  // would; the link itself stays.
  struct stat link {};
  if (lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* resolved = realpath(path_.c_str(), nullptr)) {
      path_ = resolved;
      std::free(resolved);
    }
  }
  const std::string shownName = FullPathName(path);

  mode_t mode = 0666;
  struct stat existing {};
  if (stat(path_.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) throw EFCreateError(shownName, SystemErrorText(EISDIR));
    // A file without write permission is read-only to us, even for root.
    if ((existing.st_mode & S_IWUSR) == 0 || access(path_.c_str(), W_OK) != 0) {
      throw EFCreateError(shownName, SystemErrorText(EACCES));
    }
    mode = existing.st_mode & 07777;
    targetLockFd_ = open(path_.c_str(), O_RDWR | O_CLOEXEC);
    if (targetLockFd_ < 0) throw EFCreateError(shownName, SystemErrorText(errno));
    if (LockWholeFile(targetLockFd_, F_WRLCK) != 0) {
      close(targetLockFd_);
      targetLockFd_ = -1;
      throw EFCreateError(shownName, kInUseText);
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  const size_t slash = path_.rfind('/');
  tempPath_ = FolderOf(path_) + (FolderOf(path_) == "/" ? "" : "/") + "." +
              path_.substr(slash + 1) + ".tmp-XXXXXX";
  fd_ = mkostemp(tempPath_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    tempPath_.clear();
    if (targetLockFd_ >= 0) close(targetLockFd_);
    targetLockFd_ = -1;
    throw EFCreateError(shownName, SystemErrorText(error));
  }
  fchmod(fd_, mode);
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
    if (wrote <= 0) throw EWriteError();
    in += wrote;
    count -= static_cast<size_t>(wrote);
  }
}

void TAtomicFileWriter::Commit() {
  if (fsync(fd_) != 0) throw EWriteError();
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) throw EWriteError();
  if (rename(tempPath_.c_str(), path_.c_str()) != 0) {
    throw EFCreateError(FullPathName(path_), SystemErrorText(errno));
  }
  committed_ = true;
  // Make the rename itself durable.
  const int folder = open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
}

}  // namespace morvalin
