// The user's trash (recycle bin).
#pragma once

#include <string>
#include <utility>

#include "platform/file_identity.h"
#include "platform/system_error.h"

namespace morvalin {

// What the user calls the trash on this system, for the program's own
// messages (the button texts stay as they are).
#ifdef _WIN32
inline constexpr const char* kTrashName = "recycle bin";
#else
inline constexpr const char* kTrashName = "trash";
#endif

// Whether a path names a file, as far as the system could tell.
struct FileExistence {
  bool exists = false;
  // Why the system could not tell (a name too long, access denied on the
  // way, an input/output error); empty when it answered.
  SystemFailure failure;
};

// Whether `path`, links followed, names something that is not a folder. A
// path of any length.
FileExistence FileExistsFollowingLinks(const std::string& path);

// Why a file stays where it is, in the words the user is shown.
inline constexpr const char* kOutsideFolderReason = "it lies outside the chosen folder";
inline constexpr const char* kChangedSinceReadReason = "it changed after it was read";
inline constexpr const char* kNoFileReason = "it is no longer there as a file";
inline constexpr const char* kChosenFolderReplacedReason =
    "the chosen folder was replaced by another during the run";

// What became of a request to move a file to the trash.
struct TrashResult {
  TrashResult() = default;
  TrashResult(bool went, std::string why, std::string told = {})
      : moved(went), reason(std::move(why)), note(std::move(told)) {}

  bool moved = false;
  std::string reason;  // why it did not go, in the trash's own words where it gave any
  // What the user should hear of although the file went: a shared trash
  // that failed its checks and was passed over, and why. Empty mostly.
  std::string note;
  explicit operator bool() const { return moved; }
};

// The user's own trash folder where its place is a path of its own (the
// freedesktop layout: $XDG_DATA_HOME/Trash); empty where there is none.
std::string UserTrashFolder();

// What the move checked, handed to the trash whole, so that the trash moves
// that very file and no other that a path names by then.
struct TrashRequest {
  std::string chosenFolder;  // as the front end handed it to the command
  FileId chosenFolderId;     // the folder it named when the run began
  std::string path;          // as the search found it below chosenFolder
  FileIdentity read;         // what the file must still be
};

// Moves the file to the user's trash so that it can be restored to where it
// was, if it is still the file read and lies inside the chosen folder; never
// deletes it for good. Raises nothing.
TrashResult MoveToTrash(const TrashRequest& request);

}  // namespace morvalin
