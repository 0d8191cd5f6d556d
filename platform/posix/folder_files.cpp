#include "platform/folder_files.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/any_length_path.h"

namespace morvalin {

namespace {

class FilesAtFolder final : public FolderFiles {
 public:
  explicit FilesAtFolder(int folder) : folder_(folder) {}
  ~FilesAtFolder() override { close(folder_); }
  FilesAtFolder(const FilesAtFolder&) = delete;
  FilesAtFolder& operator=(const FilesAtFolder&) = delete;

  std::unique_ptr<ReadableFile> Open(const std::string& name, const std::string& path) override {
    return std::make_unique<TFileStream>(folder_, name, path);
  }

 private:
  const int folder_;
};

}  // namespace

std::unique_ptr<FolderFiles> OpenFolderFiles(const std::string& folder) {
  // Only a handle for lookups in the folder: opening it needs no right to
  // list it, and each file's open checks the right to pass through it, as
  // an open by the full path does.
  const int fd = posix::OpenAnyLength(folder, O_PATH | O_DIRECTORY);
  if (fd < 0) return FolderFilesByPath();
  return std::make_unique<FilesAtFolder>(fd);
}

}  // namespace morvalin
