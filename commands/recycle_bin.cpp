#include "commands/recycle_bin.h"

#include "commands/texts.h"
#include "platform/system_error.h"

namespace morvalin {

bool HoldsLineBreak(const std::string& path) {
  return path.find_first_of("\r\n") != std::string::npos;
}

TrashResult MoveToRecycleBin(const std::string& path, Env& env) {
  if (HoldsLineBreak(path)) return {false, kLineBreakReason};
  // Nothing, a folder, or a link that leads nowhere: the trash is not asked.
  const FileExistence found = env.FileExistsFollowingLinks(path);
  if (found.failure) return {false, found.failure.text};
  if (!found.exists) return {false, kNoFileReason};
  return env.MoveToTrash(FullPathName(path));
}

}  // namespace morvalin
