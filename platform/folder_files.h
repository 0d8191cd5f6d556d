// The files of one folder, opened one after another by name. A look at many
// files of one folder in a row walks the folder's path once, not once for
// each file.
#pragma once

#include <memory>
#include <string>

#include "platform/file_stream.h"

namespace morvalin {

class FolderFiles {
 public:
  virtual ~FolderFiles() = default;
  // The file `name` of the folder, whose full path is `path`: what
  // TFileStream(path) opens, with the same errors (EFOpenError).
  virtual std::unique_ptr<ReadableFile> Open(const std::string& name, const std::string& path) = 0;
};

// Files opened by their full paths, whatever the folder.
std::unique_ptr<FolderFiles> FolderFilesByPath();

// The files of `folder`, opened relative to the folder itself where the
// system allows it (POSIX: a descriptor of the folder, opened once), and by
// their full paths where it does not or the folder cannot be opened.
std::unique_ptr<FolderFiles> OpenFolderFiles(const std::string& folder);

}  // namespace morvalin
