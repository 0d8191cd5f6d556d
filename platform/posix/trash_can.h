// Our own trash on POSIX, in the freedesktop.org layout: the home trash,
// $topdir/.Trash/$uid or $topdir/.Trash-$uid. Written here rather than taken
// from a library because a library trashes by path: it cannot move the very
// file that was checked (a folder on the way swapped for a link between the
// checks and the move sent an outside file), and GIO moved files whose
// restore information it had failed to write.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/common/platform_only.h"
#include "platform/file_identity.h"
#include "platform/trash.h"

namespace morvalin::posix {

// The system calls whose failure the trash must survive. The real ones are
// the default; a test overrides one to fail it, or to act at that moment.
class TrashCalls {
 public:
  virtual ~TrashCalls() = default;
  static TrashCalls& Real();

  virtual ssize_t Write(int fd, const void* data, size_t size);
  virtual int Fsync(int fd);
  // renameat2 with RENAME_NOREPLACE: never over an existing name.
  virtual int RenameNoReplace(int fromFolder, const std::string& from, int toFolder,
                              const std::string& to);
  // The system's mount table (/proc/self/mountinfo) in `text`; an errno
  // value, 0 on success.
  virtual int MountTable(std::string& text);
};

// Moves the file at `request.path`, which the search found below
// `request.chosenFolder`, to the trash of its file system, if it is still
// the file read. Every folder from the chosen folder down to the file's is
// opened by descriptor (the chosen folder itself as the search reached it,
// and only while it is still the folder the run began in), no link followed
// unless the folder it leads to is proved inside the chosen folder through
// its descriptor; the file is checked through its folder's descriptor and
// renamed from it. The restore information is written and synced before
// the move; when it cannot be, the file stays. A trash that another user
// owns or may write in is never used. Never copies, never deletes a file of
// the user's. Raises nothing.
TrashResult MoveCheckedFileToTrash(const TrashRequest& request,
                                   TrashCalls& calls = TrashCalls::Real());

}  // namespace morvalin::posix
