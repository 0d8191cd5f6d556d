#include "platform/folder_files.h"

namespace morvalin {

// CreateFileW opens no file relative to a folder's handle.
std::unique_ptr<FolderFiles> OpenFolderFiles(const std::string&) { return FolderFilesByPath(); }

}  // namespace morvalin
