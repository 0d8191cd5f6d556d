// The folders from the chosen folder down to a file's own, held open while
// the shell moves the file. The shell takes a path, not a handle: holding
// every folder on the way without delete sharing keeps each of them from
// being renamed, removed or replaced by a link until the shell is done, so
// the path it is given leads to the folder that was checked.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/common/platform_only.h"
#include "platform/file_identity.h"

namespace morvalin::win32 {

class HeldFolders {
 public:
  HeldFolders() = default;
  ~HeldFolders();
  HeldFolders(const HeldFolders&) = delete;
  HeldFolders& operator=(const HeldFolders&) = delete;

  // Holds every folder from `chosenFolder` down to the folder of `path`,
  // which lies below it as the search writes paths; a folder link on the way
  // is held as a link and as the folder it leads to. False with `reason`
  // when a folder cannot be held (someone else holds it with delete access,
  // or it is gone).
  bool Hold(const std::wstring& chosenFolder, const std::wstring& path, std::string& reason);

  // The chosen folder's identity, once held.
  std::optional<FileIdentity> ChosenFolder() const;
  // A folder link lies on the way: where it leads is still to be proved
  // inside the chosen folder. Without one, each held folder lies in the one
  // held before it.
  bool ThroughLink() const { return throughLink_; }

 private:
  bool HoldOne(const std::wstring& folder, DWORD flags, std::string& reason);

  std::vector<HANDLE> handles_;
  bool throughLink_ = false;
};

}  // namespace morvalin::win32
