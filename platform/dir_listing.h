// Folder listing in the shape of the classic find-first / find-next search:
// one open listing at a time, entries filtered by attribute bits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_identity.h"

namespace morvalin {

constexpr uint32_t faReadOnly = 0x01;
constexpr uint32_t faHidden = 0x02;   // on POSIX: the name begins with "."
constexpr uint32_t faSysFile = 0x04;  // Windows only: POSIX has no such mark
constexpr uint32_t faDirectory = 0x10;
constexpr uint32_t faArchive = 0x20;

constexpr uint32_t kFilePassMask = 0x1EF;    // everything but folders
constexpr uint32_t kFolderPassMask = 0x1FF;  // everything

struct TSearchRec {
  std::string Name;  // the entry's name, bytes as the file system has them
  uint32_t Attr = 0;
};

// One open listing. Entries with faDirectory are folders and links to folders;
// entries without it are regular files, links to regular files and links
// whose target is missing. Other kinds (FIFOs, sockets, devices) are never
// delivered: opening them could block for ever.
class TDirectorySearch {
 public:
  TDirectorySearch() = default;
  ~TDirectorySearch() { Close(); }
  TDirectorySearch(const TDirectorySearch&) = delete;
  TDirectorySearch& operator=(const TDirectorySearch&) = delete;

  // Opens `folder` (which ends in the separator) for the listing that the
  // next FindFirst of that folder starts, and tells its identity as
  // GetFolderId does: a folder reached again through a link is known before
  // anything of it is read, and what is listed is the folder identified. A
  // folder that may be passed through but not listed is still identified;
  // its FindFirst reports the refusal. Returns 0, or GetFolderId's error.
  int OpenFolder(const std::string& folder, FileId& id);

  // Opens `folder` (which ends in the separator) and delivers the first entry
  // whose name matches `mask` (wildcards * and ?, letter case ignored) and
  // that passes the attribute filter. Returns 0 or an error code; on error
  // the listing is already closed.
  int FindFirst(const std::string& folder, const std::string& mask, uint32_t attrMask,
                TSearchRec& rec);
  // Delivers the next entry; 0, or an error code when none is left or the
  // listing failed (IsEndOfListing tells the two apart).
  int FindNext(TSearchRec& rec);
  // Closes the listing if it is open.
  void Close();

 private:
  // The open listing: the folder's reader on POSIX, a find handle on Windows.
  void* dir_ = nullptr;
  // POSIX: OpenFolder's folder, opened but not yet listed, or the error its
  // listing met.
  bool opened_ = false;
  int openError_ = 0;
  std::string folder_;
  std::string mask_;
  uint32_t attrMask_ = 0;
};

// Wildcard match as the listing does it: * any run, ? one byte, ASCII case
// folded; a trailing ".*" also matches names without an extension.
bool MatchesMask(std::string_view name, std::string_view mask);

// The attribute filter: an entry with the hidden, system or folder bit is
// passed over unless the requested mask has that bit too.
bool PassesAttributeFilter(uint32_t attr, uint32_t attrMask);

// True when a code from FindFirst or FindNext means that no entry (or no
// further entry) matched, not that the folder could not be listed.
bool IsEndOfListing(int code);

// Identity of a folder on disk (links followed), so that a folder reached
// again through another link is searched only once. Returns 0, or the error
// code when the folder cannot be examined (gone, no access, not a folder).
int GetFolderId(const std::string& folder, FileId& id);

}  // namespace morvalin
