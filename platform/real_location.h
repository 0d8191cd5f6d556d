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

// A folder link (a symbolic link or a junction) on the way to a file.
struct FolderLink {
  std::string link;    // its path, as the way to the file spells it
  std::string target;  // the folder it leads to, every link resolved
};

// The first folder link on the way from `chosenFolder` down to `path` (which
// lies below it as the search writes paths) that leads out of the chosen
// folder; nothing when there is none or it cannot be told. For the words
// the user is shown: whether a file may go is decided by PlaceInFolder.
std::optional<FolderLink> FolderLinkLeadingOut(const std::string& chosenFolder,
                                               const std::string& path);

}  // namespace morvalin
