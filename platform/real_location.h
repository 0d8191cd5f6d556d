// Where a file really is: which file a path names now, and whether it lies
// inside a folder once every link on the way is followed.
#pragma once

#include <optional>
#include <string>

#include "platform/file_identity.h"

namespace morvalin {

// The file or folder `path` names now, links followed. Nothing when it
// cannot be examined; `error` then says why.
std::optional<FileIdentity> IdentifyPath(const std::string& path, std::string& error);

enum class Placement { Inside, Outside, Unknown };

// Whether the file `path` names lies inside the folder `folder` (from
// IdentifyPath), judged by the device and inode of each folder above the
// file's real location: every link on the way, the file's own included, is
// followed, so a link inside the folder that leads out of it is Outside.
// Unknown, with `error`, when a folder on the way cannot be examined.
Placement PlaceInFolder(const std::string& path, const FileIdentity& folder, std::string& error);

}  // namespace morvalin
