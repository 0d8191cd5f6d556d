// A file opened for reading, and a file being replaced whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_identity.h"

namespace morvalin {

// An open file as the system knows it: a descriptor on POSIX, a kernel handle
// on Windows (what <windows.h>, not included above the platform layer, calls
// HANDLE).
#ifdef _WIN32
using FileHandle = void*;
inline constexpr FileHandle kNoFileHandle = nullptr;
#else
using FileHandle = int;
inline constexpr FileHandle kNoFileHandle = -1;
#endif

// A file opened for reading. Other readers may share it; a writer may not
// (advisory locks, so another instance of this program respects it).
// Throws EFOpenError when the file cannot be opened, EReadError when a read
// fails. Only regular files (and links to them) can be opened.
class TFileStream {
 public:
  explicit TFileStream(const std::string& path);
  ~TFileStream();
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Size() const;
  int64_t Position() const { return position_; }
  void SetPosition(int64_t position);

  // Reads up to `count` bytes at the current position; returns how many were
  // read, 0 only at the end of the file. Retries short reads and EINTR.
  size_t Read(void* buffer, size_t count);
  // Tells the system that `length` bytes from `offset` will be read soon, so
  // that it may start reading them now, in the order of such calls. Only a
  // hint: nothing fails, and where the system takes none, nothing happens.
  void WillRead(int64_t offset, int64_t length) const;

  const std::string& Path() const { return path_; }
  // The file as it was when opened (links followed).
  const FileIdentity& Identity() const { return identity_; }
  // True once a read that reached the end found the file's size or
  // modification time changed since it was opened: what was read may mix
  // old and new content.
  bool ChangedWhileRead() const { return changedWhileRead_; }

 private:
  // Looks at the file again at the end of a read.
  void CheckUnchangedAtEnd();

  std::string path_;
  FileHandle fd_ = kNoFileHandle;
  int64_t position_ = 0;
  int64_t size_ = 0;
  FileIdentity identity_;
  bool changedWhileRead_ = false;
};

// Throws the EFCreateError that replacing the file at `path` would meet
// (see TAtomicFileWriter), without writing anything: a command checks before
// its long work whether it can save the result.
void CheckCanReplace(const std::string& path);

// Replaces a file whole: writes a temporary file in the same folder and, on
// Commit, flushes it and renames it over the target. Until Commit succeeds
// the old file is untouched; a writer destroyed without Commit removes its
// temporary file.
// Only a regular file is replaced, or the regular file a link leads to;
// links planted by others in shared folders are not followed. Temporary
// files that killed writers left behind are removed.
//   - EFCreateError: the folder is not writable, the target is read-only,
//     is not a regular file, or another instance holds it.
//   - EWriteError: a write stops making progress (disk full), with the file
//     and the reason.
class TAtomicFileWriter {
 public:
  explicit TAtomicFileWriter(const std::string& path);
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  void Write(const void* data, size_t count);
  void Commit();

 private:
  std::string shownName_;  // the name the caller gave, made absolute
  std::string path_;       // the file replaced, after links
  std::string tempPath_;
  FileHandle fd_ = kNoFileHandle;
  FileHandle targetLockFd_ = kNoFileHandle;
  bool committed_ = false;
};

}  // namespace morvalin
