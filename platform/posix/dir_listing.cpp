#include "platform/dir_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

namespace morvalin {

namespace {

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
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return errno;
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
      const int error = errno != 0 ? errno : ENOENT;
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

bool GetFolderId(const std::string& folder, FolderId& id) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  id.device = static_cast<uint64_t>(info.st_dev);
  id.inode = static_cast<uint64_t>(info.st_ino);
  return true;
}

}  // namespace morvalin
