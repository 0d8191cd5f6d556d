// The one way the commands and the layers below them reach files and the
// trash: opening a file for reading, replacing a file whole, asking a file's
// size, existence or identity, the disk's kind, whether a file is in memory,
// listing folders and trashing. The real Env is the default; a test wraps it
// (EnvWrapper) to make any one call fail, or a file change, at the moment it
// chooses. Digest workers call it from several threads at once, so an Env,
// and what it hands out to one thread, must allow that.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/dir_listing.h"
#include "platform/disk_kind.h"
#include "platform/file_identity.h"
#include "platform/file_stream.h"
#include "platform/folder_files.h"
#include "platform/real_location.h"
#include "platform/trash.h"

namespace morvalin {

class Env {
 public:
  virtual ~Env() = default;

  // The real file system and trash.
  static Env& Default();

  // The file opened for reading (TFileStream): EFOpenError when it cannot be.
  virtual std::unique_ptr<ReadableFile> NewReadableFile(const std::string& path) = 0;
  // The files of `folder`, for opening many of them in a row, each as
  // NewReadableFile would (OpenFolderFiles). By default each is opened
  // through NewReadableFile, by its full path.
  virtual std::unique_ptr<FolderFiles> FilesOf(const std::string& folder);
  // The file at `path` to be replaced whole (TAtomicFileWriter):
  // EFCreateError when it cannot be.
  virtual std::unique_ptr<WritableFile> NewWritableFile(const std::string& path) = 0;
  // Throws the EFCreateError that NewWritableFile would meet, writing nothing.
  virtual void CheckCanReplace(const std::string& path) = 0;
  virtual uint64_t FileSizeOrZero(const std::string& path) = 0;
  virtual DiskKind DiskKindOf(const std::string& folder) = 0;
  virtual bool FileLooksCached(const std::string& path) = 0;

  virtual std::optional<FileIdentity> IdentifyPath(const std::string& path, std::string& error) = 0;
  virtual Placement PlaceInFolder(const std::string& path, const FileIdentity& folder,
                                  std::string& error) = 0;
  virtual std::optional<FolderLink> FolderLinkLeadingOut(const std::string& chosenFolder,
                                                         const std::string& path) = 0;
  virtual FileExistence FileExistsFollowingLinks(const std::string& path) = 0;
  virtual TrashResult MoveToTrash(const TrashRequest& request) = 0;
  // The folder listing of the texture search.
  virtual int GetFolderId(const std::string& folder, FileId& id) = 0;
  virtual int OpenFolder(TDirectorySearch& listing, const std::string& folder, FileId& id) = 0;
  virtual int FindFirst(TDirectorySearch& listing, const std::string& folder,
                        const std::string& mask, uint32_t attrMask, TSearchRec& rec) = 0;
  virtual int FindNext(TDirectorySearch& listing, TSearchRec& rec) = 0;
  // The clock that times the first reads a disk is judged by; a test gives
  // one that its own reads move, so the judgement does not rest on how busy
  // the machine is.
  virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }
};

// Passes every call on to another Env; a test overrides the calls it wants
// to change. FilesOf is not passed on: the files are opened through the
// wrapper's own NewReadableFile, so a test that changes opens meets them
// all.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}

  std::unique_ptr<ReadableFile> NewReadableFile(const std::string& path) override {
    return target_.NewReadableFile(path);
  }
  std::unique_ptr<WritableFile> NewWritableFile(const std::string& path) override {
    return target_.NewWritableFile(path);
  }
  void CheckCanReplace(const std::string& path) override { target_.CheckCanReplace(path); }
  uint64_t FileSizeOrZero(const std::string& path) override { return target_.FileSizeOrZero(path); }
  DiskKind DiskKindOf(const std::string& folder) override { return target_.DiskKindOf(folder); }
  bool FileLooksCached(const std::string& path) override { return target_.FileLooksCached(path); }

  std::optional<FileIdentity> IdentifyPath(const std::string& path, std::string& error) override {
    return target_.IdentifyPath(path, error);
  }
  Placement PlaceInFolder(const std::string& path, const FileIdentity& folder,
                          std::string& error) override {
    return target_.PlaceInFolder(path, folder, error);
  }
  std::optional<FolderLink> FolderLinkLeadingOut(const std::string& chosenFolder,
                                                 const std::string& path) override {
    return target_.FolderLinkLeadingOut(chosenFolder, path);
  }
  FileExistence FileExistsFollowingLinks(const std::string& path) override {
    return target_.FileExistsFollowingLinks(path);
  }
  TrashResult MoveToTrash(const TrashRequest& request) override {
    return target_.MoveToTrash(request);
  }
  int GetFolderId(const std::string& folder, FileId& id) override {
    return target_.GetFolderId(folder, id);
  }
  int OpenFolder(TDirectorySearch& listing, const std::string& folder, FileId& id) override {
    return target_.OpenFolder(listing, folder, id);
  }
  int FindFirst(TDirectorySearch& listing, const std::string& folder, const std::string& mask,
                uint32_t attrMask, TSearchRec& rec) override {
    return target_.FindFirst(listing, folder, mask, attrMask, rec);
  }
  int FindNext(TDirectorySearch& listing, TSearchRec& rec) override {
    return target_.FindNext(listing, rec);
  }
  std::chrono::steady_clock::time_point Now() override { return target_.Now(); }

 private:
  Env& target_;
};

// Passes every call on to the file an Env handed out; a test overrides the
// calls it wants to change.
class ReadableFileWrapper : public ReadableFile {
 public:
  explicit ReadableFileWrapper(std::unique_ptr<ReadableFile> target) : target_(std::move(target)) {}

  int64_t Size() const override { return target_->Size(); }
  int64_t Position() const override { return target_->Position(); }
  void SetPosition(int64_t position) override { target_->SetPosition(position); }
  size_t Read(void* buffer, size_t count) override { return target_->Read(buffer, count); }
  void WillRead(int64_t offset, int64_t length) const override {
    target_->WillRead(offset, length);
  }
  const std::string& Path() const override { return target_->Path(); }
  const FileIdentity& Identity() const override { return target_->Identity(); }
  bool ChangedWhileRead() const override { return target_->ChangedWhileRead(); }
  bool StatValuesTellContent() const override { return target_->StatValuesTellContent(); }
  bool SizeIsLength() const override { return target_->SizeIsLength(); }

 protected:
  ReadableFile& Target() { return *target_; }

 private:
  std::unique_ptr<ReadableFile> target_;
};

class WritableFileWrapper : public WritableFile {
 public:
  explicit WritableFileWrapper(std::unique_ptr<WritableFile> target) : target_(std::move(target)) {}

  void Write(const void* data, size_t count) override { target_->Write(data, count); }
  void Sync() override { target_->Sync(); }
  void Commit() override { target_->Commit(); }

 private:
  std::unique_ptr<WritableFile> target_;
};

}  // namespace morvalin
