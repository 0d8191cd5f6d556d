#include "platform/dir_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
EntryKind KindOf(DIR* dir, const dirent& entry) {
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
  if (fstatat(dirfd(dir), entry.d_name, &info, 0) == 0) return KindOfMode(info.st_mode);
  if (fstatat(dirfd(dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return EntryKind::kFile;
  }
  return EntryKind::kOther;  // gone since it was listed
}

}  // namespace

int TDirectorySearch::FindFirst(const std::string& folder, const std::string& mask,
                                uint32_t attrMask, TSearchRec& rec) {
  Close();
  // Opened through its parents when the path is longer than one call takes.
  const int fd = posix::OpenAnyLength(folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    return error;
  }
  dir_ = dir;
  folder_ = folder;
  mask_ = mask;
  attrMask_ = attrMask;
  return FindNext(rec);
}

int TDirectorySearch::FindNext(TSearchRec& rec) {
  auto* dir = static_cast<DIR*>(dir_);
  if (dir == nullptr) return EBADF;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      const int error = errno != 0 ? errno : kEndOfListing;
      Close();
      return error;
    }
    const char* name = entry->d_name;
    // Match the name first: it needs no system call, the type may.
    if (!MatchesMask(name, mask_)) continue;
    const EntryKind kind = KindOf(dir, *entry);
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
  if (dir_ != nullptr) {
    closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
  }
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
