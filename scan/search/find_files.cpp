#include "scan/search/find_files.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/disk_kind.h"
#include "platform/path_text.h"
#include "platform/system_error.h"
#include "scan/search/folders_ahead.h"

namespace morvalin {

namespace {

// The folder as the user knows it: without the separator the search added,
// unless it is a root ("/", "D:\").
std::string ShownFolder(const std::string& folder) {
  return folder.size() > RootLength(folder) ? folder.substr(0, folder.size() - 1) : folder;
}

class Search {
 public:
  Search(TStringList& list, const std::string& mask, const SearchOptions& options, Env& env)
      : list_(list), mask_(mask), options_(options), env_(env) {
    // The user's trash may lie inside the tree (XDG_DATA_HOME pointed there,
    // under a name without a leading full stop): what it holds was thrown
    // away, and a move run would trash it into itself. Taken as searched.
    FileId trash;
    const std::string trashFolder = UserTrashFolder();
    if (!trashFolder.empty() && env_.GetFolderId(trashFolder, trash) == 0) visited_.insert(trash);
  }

  // One level of the search.
  void Folder(std::string folder) {
    folder = WithTrailingSeparator(std::move(folder));
    if (root_.empty()) {
      root_ = folder;
      // Only where the system keeps what was read of a folder: a local
      // disk. A share or a FUSE file system may answer each listing slowly
      // and afresh, and is listed one folder after another.
      if (options_.listAhead && env_.DiskKindOf(root_) != DiskKind::Unknown)
        ahead_ = std::make_unique<FoldersAhead>(env_, root_);
    }

    // One listing gives both the matching files and the subfolders, in
    // listing order; it is closed before any subfolder is opened, so one
    // listing at most is open at any depth.
    std::vector<std::string> subfolders;
    std::optional<FolderListing> listed;
    if (ahead_) listed = ahead_->Take(folder);
    // A folder the threads reached first through another path is listed
    // here, unless it was searched already.
    if (listed && listed->openError == 0 && !listed->listed && !visited_.contains(listed->id))
      listed.reset();
    if (listed) {
      if (!FromListing(folder, *listed, subfolders)) return;
    } else {
      if (!ListItself(folder, subfolders)) return;
      if (ahead_) ahead_->Add(folder, subfolders);
    }

    if (options_.afterEachFolder) options_.afterEachFolder();

    for (std::string& subfolder : subfolders) Folder(std::move(subfolder));
  }

 private:
  // Lists `folder` through the Env; false when it was passed over or had
  // been searched.
  bool ListItself(const std::string& folder, std::vector<std::string>& subfolders) {
    TDirectorySearch listing;
    FileId id;
    BeforeStep();
    if (const int error = env_.OpenFolder(listing, folder, id); error != 0) {
      PassOver(folder, error);
      return false;
    }
    // Every real folder is searched once, wherever the links that lead to
    // it lie, so neither a loop nor a tree of links to the same folders can
    // make the search repeat itself.
    if (!visited_.insert(id).second) return false;

    TSearchRec rec;
    BeforeStep();
    int result = env_.FindFirst(listing, folder, "*", kFolderPassMask, rec);
    CountListed(result);
    for (; result == 0; BeforeStep(), result = env_.FindNext(listing, rec))
      AddEntry(folder, rec, subfolders);
    if (!IsEndOfListing(result)) PassOver(folder, result);
    return true;
  }

  // The same steps over what the threads ahead listed.
  bool FromListing(const std::string& folder, const FolderListing& listed,
                   std::vector<std::string>& subfolders) {
    BeforeStep();
    if (listed.openError != 0) {
      PassOver(folder, listed.openError);
      return false;
    }
    if (!visited_.insert(listed.id).second) return false;
    BeforeStep();
    CountListed(listed.entries.empty() ? listed.end : 0);
    for (const TSearchRec& rec : listed.entries) {
      AddEntry(folder, rec, subfolders);
      BeforeStep();
    }
    if (!IsEndOfListing(listed.end)) PassOver(folder, listed.end);
    return true;
  }

  // After the listing's first step.
  void CountListed(int first) {
    if ((first == 0 || IsEndOfListing(first)) && options_.report != nullptr)
      ++options_.report->foldersListed;
  }
  void AddEntry(const std::string& folder, const TSearchRec& rec,
                std::vector<std::string>& subfolders) {
    if ((rec.Attr & faDirectory) != 0) {
      if (rec.Name[0] != '.') subfolders.push_back(JoinPath(folder, rec.Name));
    } else if (MatchesMask(rec.Name, mask_)) {
      list_.Add(JoinPath(folder, rec.Name));
    }
  }
  void BeforeStep() const {
    if (options_.beforeEachStep) options_.beforeEachStep();
  }
  void PassOver(const std::string& folder, int error) {
    SearchReport* report = options_.report;
    if (report == nullptr) return;
    if (report->foldersPassedOver++ == 0) {
      report->firstPassedOver = ShownFolder(folder);
      report->firstReason = SystemErrorText(error);
    }
  }

  TStringList& list_;
  const std::string& mask_;
  const SearchOptions& options_;
  Env& env_;
  std::unordered_set<FileId, FileIdHash> visited_;
  std::string root_;
  // Last, so that it stops before the rest goes.
  std::unique_ptr<FoldersAhead> ahead_;
};

}  // namespace

void FindFiles(TStringList& list, const std::string& folder, const std::string& mask) {
  FindFiles(list, folder, mask, SearchOptions{});
}

void FindFiles(TStringList& list, const std::string& folder, const std::string& mask,
               const SearchOptions& options) {
  Search search(list, mask, options, options.env != nullptr ? *options.env : Env::Default());
  search.Folder(folder);
}

}  // namespace morvalin
