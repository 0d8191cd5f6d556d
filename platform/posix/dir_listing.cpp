#include "platform/dir_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/posix/any_length_path.h"
#include "platform/posix/stat_identity.h"

namespace morvalin {

namespace {

// readdir reports its end by leaving errno alone; this code stands for that
// end, apart from every real failure.
constexpr int kEndOfListing = ENODATA;

enum class EntryKind { kFile, kFolder, kOther };

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

// What an entry is to the search, following links. d_type answers for plain
// files and folders; links and file systems that do not fill d_type need a
// stat. A link whose target is missing (or loops) counts as a file, so that
// the open that follows reports the problem.
EntryKind KindOf(int folderFd, const dirent64& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::kOther;  // FIFO, socket, device
  }
  struct stat info {};
  if (fstatat(folderFd, entry.d_name, &info, 0) == 0) return KindOfMode(info.st_mode);
  if (fstatat(folderFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return EntryKind::kFile;
  }
  return EntryKind::kOther;  // gone since it was listed
}

// A folder's entries, read with getdents64 into one buffer: what fdopendir
// and readdir do, without the three calls with which fdopendir checks a
// descriptor that was opened here as a folder for reading, on every folder.
struct FolderReader {
  FolderReader() = default;
  ~FolderReader() {
    if (fd >= 0) close(fd);
  }
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  // The next entry; nullptr at the end (errno 0) or when reading fails
  // (errno set).
  const dirent64* Next() {
    if (at == end) {
      const ssize_t got = getdents64(fd, buffer, sizeof buffer);
      if (got <= 0) {
        if (got == 0) errno = 0;
        return nullptr;
      }
      at = 0;
      end = static_cast<size_t>(got);
    }
    const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
    at += entry->d_reclen;
    return entry;
  }

  int fd = -1;
  size_t at = 0;
  size_t end = 0;
  alignas(dirent64) char buffer[32 * 1024];
};

// Opened through its parents when the path is longer than one call takes.
int OpenForListing(const std::string& folder) {
  return posix::OpenAnyLength(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

int TDirectorySearch::OpenFolder(const std::string& folder, FileId& id) {
  Close();
  // Its buffer is left as it is: only what a read filled is looked at.
  auto reader = std::make_unique_for_overwrite<FolderReader>();
  reader->fd = OpenForListing(folder);
  if (reader->fd < 0) {
    // Perhaps it may be passed through but not read: identified all the
    // same, and its listing reports why it cannot be read.
    const int listingError = errno;
    if (const int error = GetFolderId(folder, id); error != 0) return error;
    folder_ = folder;
    opened_ = true;
    openError_ = listingError;
    return 0;
  }
  struct stat info {};
  if (fstat(reader->fd, &info) != 0) return errno;
  id = IdFrom(info);
  dir_ = reader.release();
  folder_ = folder;
  opened_ = true;
  return 0;
}

int TDirectorySearch::FindFirst(const std::string& folder, const std::string& mask,
                                uint32_t attrMask, TSearchRec& rec) {
  if (!opened_ || folder != folder_) {
    Close();
    auto reader = std::make_unique_for_overwrite<FolderReader>();
    reader->fd = OpenForListing(folder);
    if (reader->fd < 0) return errno;
    dir_ = reader.release();
  } else if (openError_ != 0) {
    const int error = openError_;
    Close();
    return error;
  }
  opened_ = false;
  folder_ = folder;
  mask_ = mask;
  attrMask_ = attrMask;
  return FindNext(rec);
}

int TDirectorySearch::FindNext(TSearchRec& rec) {
  auto* reader = static_cast<FolderReader*>(dir_);
  if (reader == nullptr) return EBADF;
  for (;;) {
    const dirent64* entry = reader->Next();
    if (entry == nullptr) {
      const int error = errno != 0 ? errno : kEndOfListing;
      Close();
      return error;
    }
    const char* name = entry->d_name;
    // Match the name first: it needs no system call, the type may.
    if (!MatchesMask(name, mask_)) continue;
    const EntryKind kind = KindOf(reader->fd, *entry);
    if (kind == EntryKind::kOther) continue;
    uint32_t attr = kind == EntryKind::kFolder ? faDirectory : faArchive;
    if (name[0] == '.') attr |= faHidden;
    if (!PassesAttributeFilter(attr, attrMask_)) continue;
    rec.Name.assign(name);
    rec.Attr = attr;
    return 0;
  }
}

void TDirectorySearch::Close() {
  delete static_cast<FolderReader*>(dir_);
  dir_ = nullptr;
  opened_ = false;
  openError_ = 0;
}

bool IsEndOfListing(int code) { return code == kEndOfListing; }

int GetFolderId(const std::string& folder, FileId& id) {
  // O_PATH needs no read right: a folder that may be passed through but not
  // listed is still told apart, and its listing reports the refusal.
  const int fd = posix::OpenAnyLength(folder, O_PATH | O_DIRECTORY);
  if (fd < 0) return errno;
  struct stat info {};
  const int result = fstat(fd, &info) == 0 ? 0 : errno;
  close(fd);
  if (result != 0) return result;
  id = IdFrom(info);
  return 0;
}

}  // namespace morvalin
