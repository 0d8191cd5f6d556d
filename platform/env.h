// The commands' way to the file system and the trash. The real one is the
// default; a test wraps it (EnvWrapper) to make one call fail, or a file
// change, at the moment it chooses. Each call does what the platform
// function of the same name does, no more.
#pragma once

#include <optional>
#include <string>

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
  virtual Placement PlaceInFolder(const std::string& path, const FileIdentity& folder, std::string& error) = 0;
  virtual bool FileExistsFollowingLinks(const std::string& path) = 0;
  virtual TrashResult MoveToTrash(const std::string& path) = 0;
};

// Passes every call on to another Env; a test overrides the calls it wants
// to change.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}

  std::optional<FileIdentity> IdentifyPath(const std::string& path, std::string& error) override {
    return target_.IdentifyPath(path, error);
  }
  Placement PlaceInFolder(const std::string& path, const FileIdentity& folder, std::string& error) override {
    return target_.PlaceInFolder(path, folder, error);
  }
  bool FileExistsFollowingLinks(const std::string& path) override { return target_.FileExistsFollowingLinks(path); }
  TrashResult MoveToTrash(const std::string& path) override { return target_.MoveToTrash(path); }

  Env& Target() const { return target_; }

 private:
  Env& target_;
};

}  // namespace morvalin
