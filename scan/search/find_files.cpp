#include "scan/search/find_files.h"

#include <bit>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/disk_kind.h"
#include "platform/path_text.h"
#include "platform/system_error.h"
#include "scan/search/folder_warmer.h"

namespace morvalin {

namespace {

// A folder whose opening and first entry take this long came from the
// device: one the system holds in memory opens in a few microseconds, one
// from a disk waits for the device's answer, some 70 microseconds and more
// even on a fast virtual disk. Judged by
// most of the last few folders, so that moments without the processor in a
// tree held in memory do not pass for the device.
constexpr std::chrono::microseconds kOpeningFromTheDevice{40};
constexpr int kOpeningsJudged = 16;
constexpr int kSlowOpeningsToWarm = 12;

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
    if (root_.empty()) root_ = folder;
    const auto opening = std::chrono::steady_clock::now();

    // One listing gives both the matching files and the subfolders, in
    // listing order; it is closed before any subfolder is opened, so one
    // listing at most is open at any depth.
    std::vector<std::string> subfolders;
    {
      TDirectorySearch listing;
      FileId id;
      BeforeStep();
      if (const int error = env_.OpenFolder(listing, folder, id); error != 0) {
        PassOver(folder, error);
        return;
      }
      // Every real folder is searched once, wherever the links that lead to
      // it lie, so neither a loop nor a tree of links to the same folders
      // can make the search repeat itself.
      if (!visited_.insert(id).second) return;

      TSearchRec rec;
      BeforeStep();
      int result = env_.FindFirst(listing, folder, "*", kFolderPassMask, rec);
      if (options_.warmAhead && !warmDecided_)
        NoteOpening(std::chrono::steady_clock::now() - opening);
      if ((result == 0 || IsEndOfListing(result)) && options_.report != nullptr)
        ++options_.report->foldersListed;
      for (; result == 0; BeforeStep(), result = env_.FindNext(listing, rec)) {
        if ((rec.Attr & faDirectory) != 0) {
          if (rec.Name[0] != '.') subfolders.push_back(JoinPath(folder, rec.Name));
        } else if (MatchesMask(rec.Name, mask_)) {
          list_.Add(JoinPath(folder, rec.Name));
        }
      }
      if (!IsEndOfListing(result)) PassOver(folder, result);
    }

    if (options_.afterEachFolder) options_.afterEachFolder();

    for (std::string& subfolder : subfolders) Folder(std::move(subfolder));
  }

 private:
  // Starts the warmer once folders are seen to come from the device.
  void NoteOpening(std::chrono::steady_clock::duration took) {
    openings_ = (openings_ << 1 | (took >= kOpeningFromTheDevice ? 1u : 0u)) &
                ((1u << kOpeningsJudged) - 1);
    if (std::popcount(openings_) < kSlowOpeningsToWarm) return;
    // Only where the system keeps what was read of a folder: a local disk.
    // A share or a FUSE file system may read each listing afresh, and then
    // every folder would be read twice.
    warmDecided_ = true;
    if (env_.DiskKindOf(root_) != DiskKind::Unknown)
      warmer_ = std::make_unique<FolderWarmer>(env_, root_);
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
  uint32_t openings_ = 0;  // the last ones, one bit each: slow or not
  bool warmDecided_ = false;
  // Last, so that it stops before the rest goes.
  std::unique_ptr<FolderWarmer> warmer_;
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
