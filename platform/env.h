// The commands' way to the file system and the trash. The real one is the
// default; a test wraps it (EnvWrapper) to make one call fail, or a file
// change, at the moment it chooses. Each call does what the platform
// function of the same name does, no more.
#pragma once

#include <optional>
#include <string>

#include "platform/dir_listing.h"
#include "platform/file_identity.h"
#include "platform/real_location.h"
#include "platform/trash.h"

namespace morvalin {

class Env {
 public:
  virtual ~Env() = default;

  // The real file system and trash.
  static Env& Default();

  virtual std::optional<FileIdentity> IdentifyPath(const std::string& path, std::string& error) = 0;
  virtual Placement PlaceInFolder(const std::string& path, const FileIdentity& folder,
                                  std::string& error) = 0;
  virtual bool FileExistsFollowingLinks(const std::string& path) = 0;
  virtual TrashResult MoveToTrash(const std::string& path) = 0;
  // The folder listing of the texture search.
  virtual int GetFolderId(const std::string& folder, FileId& id) = 0;
  virtual int FindFirst(TDirectorySearch& listing, const std::string& folder,
                        const std::string& mask, uint32_t attrMask, TSearchRec& rec) = 0;
  virtual int FindNext(TDirectorySearch& listing, TSearchRec& rec) = 0;
};

// Passes every call on to another Env; a test overrides the calls it wants
// to change.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}

  std::optional<FileIdentity> IdentifyPath(const std::string& path, std::string& error) override {
    return target_.IdentifyPath(path, error);
  }
  Placement PlaceInFolder(const std::string& path, const FileIdentity& folder,
                          std::string& error) override {
    return target_.PlaceInFolder(path, folder, error);
  }
  bool FileExistsFollowingLinks(const std::string& path) override {
    return target_.FileExistsFollowingLinks(path);
  }
  TrashResult MoveToTrash(const std::string& path) override { return target_.MoveToTrash(path); }
  int GetFolderId(const std::string& folder, FileId& id) override {
    return target_.GetFolderId(folder, id);
  }
  int FindFirst(TDirectorySearch& listing, const std::string& folder, const std::string& mask,
                uint32_t attrMask, TSearchRec& rec) override {
    return target_.FindFirst(listing, folder, mask, attrMask, rec);
  }
  int FindNext(TDirectorySearch& listing, TSearchRec& rec) override {
    return target_.FindNext(listing, rec);
  }

  Env& Target() const { return target_; }

 private:
  Env& target_;
};

}  // namespace morvalin
