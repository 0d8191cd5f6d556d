#include "commands/recycle_bin.h"

#include "commands/texts.h"
#include "platform/system_error.h"

namespace morvalin {

bool HoldsLineBreak(const std::string& path) {
  return path.find_first_of("\r\n") != std::string::npos;
}

TrashResult MoveToRecycleBin(const TrashRequest& request, Env& env) {
  if (HoldsLineBreak(request.path)) return {false, kLineBreakReason};
  // Nothing, a folder, or a link that leads nowhere: the trash is not asked.
  const FileExistence found = env.FileExistsFollowingLinks(request.path);
  if (found.failure) return {false, found.failure.text};
  if (!found.exists) return {false, kNoFileReason};
  return env.MoveToTrash(request);
}

}  // namespace morvalin
