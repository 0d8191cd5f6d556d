#include "platform/file_stream.h"

#include <windows.h>

#include <algorithm>
#include <atomic>

#include "platform/errors.h"
#include "platform/system_error.h"
#include "platform/wide_text.h"
#include "platform/win32/handle.h"
#include "platform/win32/handle_identity.h"
#include "platform/win32/volume_trust.h"

namespace morvalin {

namespace {

using win32::CloseFileHandle;
using win32::ExtendedPath;

std::string LastErrorText() { return SystemErrorText(static_cast<int>(GetLastError())); }

// Large reads in pieces a DWORD can count.
constexpr DWORD kLargestRequest = 1u << 30;

// A name for the temporary file beside `fullPath` that no other writer (of
// this process or another) picks at the same time.
std::string TemporaryNameFor(const std::string& fullPath) {
  static std::atomic<unsigned> counter{0};
  return fullPath + "." + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(counter.fetch_add(1)) + ".tmp";
}

}  // namespace

TFileStream::TFileStream(const std::string& path) : path_(path) {
  // Others may read meanwhile; nobody may write until the stream is closed,
  // and the open fails while someone else has the file open for writing.
  const HANDLE handle = CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw EFOpenError(FullPathName(path), LastErrorText());
  LARGE_INTEGER size{};
  SetLastError(NO_ERROR);
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    const std::string failure = GetLastError() != NO_ERROR ? LastErrorText() : "Not a regular file";
    CloseHandle(handle);
    throw EFOpenError(FullPathName(path), failure);
  }
  fd_ = handle;
  size_ = size.QuadPart;
  if (const std::optional<FileIdentity> identity = IdentityOfHandle(handle)) identity_ = *identity;
}

TFileStream::~TFileStream() { CloseFileHandle(fd_); }

int64_t TFileStream::Size() const { return size_; }

bool TFileStream::StatValuesTellContent() const { return VolumeKeepsStamps(fd_); }
// A fixed local NTFS or ReFS volume reports a file's length as its size.
bool TFileStream::SizeIsLength() const { return VolumeKeepsStamps(fd_); }

void TFileStream::SetPosition(int64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = position;
  if (!SetFilePointerEx(fd_, to, nullptr, FILE_BEGIN)) {
    throw EReadError(FullPathName(path_), LastErrorText());
  }
  position_ = position;
}

size_t TFileStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const auto request = static_cast<DWORD>(std::min<size_t>(count - done, kLargestRequest));
    DWORD got = 0;
    if (!ReadFile(fd_, out + done, request, &got, nullptr)) {
      throw EReadError(FullPathName(path_), LastErrorText());
    }
    if (got == 0) break;
    done += got;
  }
  position_ += static_cast<int64_t>(done);
  if (done < count) CheckUnchangedAtEnd();
  return done;
}

// The sequential-scan flag of the open already reads ahead within a file;
// Windows has no hint to start on a file before it is read.
void TFileStream::WillRead(int64_t, int64_t) const {}

size_t TFileStream::ReadInMemoryAt(int64_t, void*, size_t) const { return 0; }

void TFileStream::CheckUnchangedAtEnd() {
  const std::optional<FileIdentity> now = IdentityOfHandle(fd_);
  if (!now || *now != identity_) changedWhileRead_ = true;
}

void CheckCanReplace(const std::string& path) {
  const std::string fullPath = FullPathName(path);
  const DWORD attributes = GetFileAttributesW(ExtendedPath(fullPath).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    throw EFCreateError(fullPath, SystemErrorText(ERROR_ACCESS_DENIED));
  }
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& path) : path_(FullPathName(path)) {
  const std::wstring target = ExtendedPath(path_);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A read-only file is refused as Windows refuses it; the check is ours
    // because Wine running as root would open it for writing anyway.
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
      throw EFCreateError(path_, SystemErrorText(ERROR_ACCESS_DENIED));
    }
    // Held without sharing until the new content replaces it: nobody else
    // may have it open meanwhile, and a read-only file fails here.
    const HANDLE lock = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (lock == INVALID_HANDLE_VALUE) throw EFCreateError(path_, LastErrorText());
    targetLockFd_ = lock;
  }
  for (;;) {
    tempPath_ = TemporaryNameFor(path_);
    const HANDLE handle = CreateFileW(ExtendedPath(tempPath_).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      fd_ = handle;
      break;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS) continue;
    tempPath_.clear();
    CloseFileHandle(targetLockFd_);
    throw EFCreateError(path_, SystemErrorText(static_cast<int>(error)));
  }
}

TAtomicFileWriter::~TAtomicFileWriter() {
  CloseFileHandle(fd_);
  if (!committed_ && !tempPath_.empty()) DeleteFileW(ExtendedPath(tempPath_).c_str());
  CloseFileHandle(targetLockFd_);
}

void TAtomicFileWriter::Write(const void* data, size_t count) {
  const auto* in = static_cast<const char*>(data);
  while (count > 0) {
    const auto request = static_cast<DWORD>(std::min<size_t>(count, kLargestRequest));
    DWORD wrote = 0;
    // A request that writes nothing, or fails (disk full), ends the write;
    // the temporary file is dropped and the old one stays.
    if (!WriteFile(fd_, in, request, &wrote, nullptr)) throw EWriteError(path_, LastErrorText());
    if (wrote == 0) throw EWriteError(path_, SystemErrorText(ERROR_DISK_FULL));
    in += wrote;
    count -= wrote;
  }
}

void TAtomicFileWriter::Sync() {
  if (synced_) return;
  if (!FlushFileBuffers(fd_)) throw EWriteError(path_, LastErrorText());
  synced_ = true;
}

void TAtomicFileWriter::Commit() {
  Sync();
  CloseFileHandle(fd_);
  // Our own hold on the old file would stop the replacement.
  CloseFileHandle(targetLockFd_);
  if (!MoveFileExW(ExtendedPath(tempPath_).c_str(), ExtendedPath(path_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw EFCreateError(path_, LastErrorText());
  }
  committed_ = true;
}

}  // namespace morvalin
