/*
 * Supplies the Env the program uses unless one is passed in. RealEnv forwards each operation
 * either to the platform layer's free function of the same name or to the TDirectorySearch the
 * caller passes, and holds no state of its own. Env::Default hands out one shared instance. The
 * base Env::FilesOf opens each file through the Env's own NewReadableFile, so a subclass that
 * overrides only NewReadableFile changes how folder files are read. RealEnv overrides FilesOf with
 * OpenFolderFiles instead.
 */
#include "platform/env.h"

#include "platform/file_size.h"

namespace morvalin {

namespace {

class RealEnv final : public Env {
 public:
  std::unique_ptr<ReadableFile> NewReadableFile(const std::string& path) override {
    return std::make_unique<TFileStream>(path);
  }
  std::unique_ptr<FolderFiles> FilesOf(const std::string& folder) override {
    return OpenFolderFiles(folder);
  }
  std::unique_ptr<WritableFile> NewWritableFile(const std::string& path) override {
    return std::make_unique<TAtomicFileWriter>(path);
  }
  // The morvalin:: qualification selects the free function; an unqualified name inside this member
  // would find the override itself and recurse.
  void CheckCanReplace(const std::string& path) override { morvalin::CheckCanReplace(path); }
  uint64_t FileSizeOrZero(const std::string& path) override {
    return morvalin::FileSizeOrZero(path);
  }
  DiskKind DiskKindOf(const std::string& folder) override { return morvalin::DiskKindOf(folder); }
  bool FileLooksCached(const std::string& path) override { return morvalin::FileLooksCached(path); }

  std::optional<FileIdentity> IdentifyPath(const std::string& path, std::string& error) override {
    return morvalin::IdentifyPath(path, error);
  }
  Placement PlaceInFolder(const std::string& path, const FileIdentity& folder,
                          std::string& error) override {
    return morvalin::PlaceInFolder(path, folder, error);
  }
  std::optional<FolderLink> FolderLinkLeadingOut(const std::string& chosenFolder,
                                                 const std::string& path) override {
    return morvalin::FolderLinkLeadingOut(chosenFolder, path);
  }
  FileExistence FileExistsFollowingLinks(const std::string& path) override {
    return morvalin::FileExistsFollowingLinks(path);
  }
  TrashResult MoveToTrash(const TrashRequest& request) override {
    return morvalin::MoveToTrash(request);
  }
  int GetFolderId(const std::string& folder, FileId& id) override {
    return morvalin::GetFolderId(folder, id);
  }
  // The listing object is owned by the caller and only forwarded to, so an Env subclass can
  // intercept each listing step while the call order stays the same.
  int OpenFolder(TDirectorySearch& listing, const std::string& folder, FileId& id) override {
    return listing.OpenFolder(folder, id);
  }
  int FindFirst(TDirectorySearch& listing, const std::string& folder, const std::string& mask,
                uint32_t attrMask, TSearchRec& rec) override {
    return listing.FindFirst(folder, mask, attrMask, rec);
  }
  int FindNext(TDirectorySearch& listing, TSearchRec& rec) override {
    return listing.FindNext(rec);
  }
};

// Each file through the Env's own NewReadableFile.
class FilesThrough final : public FolderFiles {
 public:
  explicit FilesThrough(Env& env) : env_(env) {}
  // The folder argument is ignored, and only the full path decides which file opens.
  std::unique_ptr<ReadableFile> Open(const std::string&, const std::string& path) override {
    return env_.NewReadableFile(path);
  }

 private:
  // This is a reference, so the Env must outlive every FolderFiles that FilesOf returns.
  Env& env_;
};

}  // namespace

std::unique_ptr<FolderFiles> Env::FilesOf(const std::string&) {
  return std::make_unique<FilesThrough>(*this);
}

Env& Env::Default() {
  // This is a function-local static: it is built once on the first call, and that first
  // initialization is thread-safe since C++11. It lives until the program exits.
  static RealEnv env;
  return env;
}

}  // namespace morvalin
