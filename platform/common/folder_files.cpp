/*
 * Supplies a FolderFiles that ignores the folder and opens each file straight from its path as a
 * TFileStream, with no Env involved.
 */
#include "platform/folder_files.h"

namespace morvalin {

namespace {

class FilesByPath final : public FolderFiles {
 public:
  std::unique_ptr<ReadableFile> Open(const std::string&, const std::string& path) override {
    return std::make_unique<TFileStream>(path);
  }
};

}  // namespace

std::unique_ptr<FolderFiles> FolderFilesByPath() { return std::make_unique<FilesByPath>(); }

}  // namespace morvalin
