#include "commands/recycle_bin.h"

#include "platform/system_error.h"
#include "platform/trash.h"

namespace morvalin {

bool MoveToRecycleBin(const std::string& path) {
  // Nothing, a folder, or a link that leads nowhere: the trash is not asked.
  if (!FileExistsFollowingLinks(path)) return false;
  return MoveToTrash(FullPathName(path));
}

}  // namespace morvalin
