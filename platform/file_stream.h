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

// A file opened for reading, as the Env hands it out: TFileStream, or a
// test's wrapper around one that makes a read fail or the file change.
// Reads are large (tens of KiB and more), so one virtual call per read
// costs nothing next to the system call behind it.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;

  virtual int64_t Size() const = 0;
  virtual int64_t Position() const = 0;
  virtual void SetPosition(int64_t position) = 0;
  // Reads up to `count` bytes at the current position; returns how many were
  // read, 0 only at the end of the file.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Tells the system that `length` bytes from `offset` will be read soon.
  // Only a hint: nothing fails.
  virtual void WillRead(int64_t offset, int64_t length) const = 0;
  // Copies up to `count` bytes from `offset` only if the system holds them
  // in memory already, without waiting for the device and without moving
  // the position; returns how many, 0 when it would have to wait, cannot
  // tell, or fails (the real read then meets the failure). Only a way to
  // look ahead: a file that answers nothing here loses nothing.
  virtual size_t ReadInMemoryAt(int64_t offset, void* buffer, size_t count) const {
    (void)offset;
    (void)buffer;
    (void)count;
    return 0;
  }

  virtual const std::string& Path() const = 0;
  // The file as it was when opened (links followed), from the open file.
  virtual const FileIdentity& Identity() const = 0;
  // True once a read that reached the end found the file changed since it
  // was opened.
  virtual bool ChangedWhileRead() const = 0;
  // Whether the file system holding the open file keeps stat values that
  // say reliably whether a file's content changed (local, stable inode
  // numbers, exact timestamps, times that a write through a shared mapping
  // moves once no page of the file is held dirty), so that a digest kept by
  // them may stand.
  virtual bool StatValuesTellContent() const = 0;
  // Whether the size that file system reports is the length of what a read
  // gives: not so for /proc and /sys files, nor on FUSE, where any size may
  // be reported. Only then may a size tell that a file is no duplicate.
  virtual bool SizeIsLength() const = 0;
};

// A file being replaced whole, as the Env hands it out: TAtomicFileWriter, or
// a test's wrapper around one. Until Commit succeeds the old file stays as
// it was; destroyed without Commit, the new content is dropped.
class WritableFile {
 public:
  virtual ~WritableFile() = default;

  // EWriteError when a write stops making progress (disk full).
  virtual void Write(const void* data, size_t count) = 0;
  // Flushes what was written to the disk, which may only then find that it
  // is full. EWriteError; nothing is replaced yet.
  virtual void Sync() = 0;
  // Syncs when that was not done yet, then puts the new content in place of
  // the old. EFCreateError when the system refuses the replacement (the old
  // file stays); EWriteError when the replacement, made, cannot be flushed.
  virtual void Commit() = 0;
};

// A file opened for reading. Other readers may share it; a writer may not
// (advisory locks, so another instance of this program respects it).
// Throws EFOpenError when the file cannot be opened, EReadError when a read
// fails. Only regular files (and links to them) can be opened.
class TFileStream final : public ReadableFile {
 public:
  explicit TFileStream(const std::string& path);
#ifndef _WIN32
  // The file `name` of the open folder `folder`, whose full path is `path`:
  // the same file, checks and errors as TFileStream(path), without walking
  // the folder's path again.
  TFileStream(FileHandle folder, const std::string& name, const std::string& path);
#endif
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Size() const override;
  int64_t Position() const override { return position_; }
  void SetPosition(int64_t position) override;

  // Reads up to `count` bytes at the current position; returns how many were
  // read, 0 only at the end of the file. Retries short reads and EINTR.
  size_t Read(void* buffer, size_t count) override;
  // Tells the system that `length` bytes from `offset` will be read soon, so
  // that it may start reading them now, in the order of such calls. Only a
  // hint: nothing fails, and where the system takes none, nothing happens.
  void WillRead(int64_t offset, int64_t length) const override;
  // Where the system can read without waiting (never on Windows).
  size_t ReadInMemoryAt(int64_t offset, void* buffer, size_t count) const override;

  const std::string& Path() const override { return path_; }
  // The file as it was when opened (links followed).
  const FileIdentity& Identity() const override { return identity_; }
  // True once a read that reached the end found the file's size or
  // modification time changed since it was opened: what was read may mix
  // old and new content.
  bool ChangedWhileRead() const override { return changedWhileRead_; }
  // Asked of the open file's file system (never on Windows).
  bool StatValuesTellContent() const override;
  bool SizeIsLength() const override;

 private:
#ifndef _WIN32
  // Keeps the file just opened as fd_ if it may be read, else closes it and
  // throws.
  void TakeOpened();
#endif
  // Looks at the file again at the end of a read.
  void CheckUnchangedAtEnd();
  // Readies the open file for reading, once, before its first read.
  void PrepareToRead() const;

  std::string path_;
  FileHandle fd_ = kNoFileHandle;
  int64_t position_ = 0;
  int64_t size_ = 0;
  FileIdentity identity_;
  bool changedWhileRead_ = false;
  mutable bool preparedToRead_ = false;
};

// Throws the EFCreateError that replacing the file at `path` would meet
// (see TAtomicFileWriter), without writing anything: a command checks before
// its long work whether it can save the result.
void CheckCanReplace(const std::string& path);

// Replaces a file whole: writes a temporary file in the same folder and, on
// Commit, flushes it (Sync) and renames it over the target, then flushes the
// folder so that the rename lasts too. Until Commit succeeds
// the old file is untouched; a writer destroyed without Commit removes its
// temporary file.
// Only a regular file is replaced, or the regular file a link leads to;
// links planted by others in shared folders are not followed. Temporary
// files that killed writers left behind are removed.
//   - EFCreateError: the folder is not writable, the target is read-only,
//     is not a regular file, or another instance holds it.
//   - EWriteError: a write stops making progress (disk full), or a flush
//     fails, with the file and the reason.
class TAtomicFileWriter final : public WritableFile {
 public:
  explicit TAtomicFileWriter(const std::string& path);
  ~TAtomicFileWriter() override;
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  void Write(const void* data, size_t count) override;
  void Sync() override;
  void Commit() override;

 private:
  std::string shownName_;  // the name the caller gave, made absolute
  std::string path_;       // the file replaced, after links
  std::string tempPath_;
  FileHandle fd_ = kNoFileHandle;
  FileHandle targetLockFd_ = kNoFileHandle;
  bool synced_ = false;
  bool committed_ = false;
};

}  // namespace morvalin
