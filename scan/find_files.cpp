#include "scan/find_files.h"

#include <string>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/program_folder.h"

namespace morvalin {

namespace {

constexpr char kSeparator = kPathSeparator;

// One level of the search. `ancestors` holds the folders on the path from the
// starting folder down to this one, so a link that leads back up is passed
// over instead of being followed for ever.
void SearchFolder(TStringList& list, std::string folder, const std::string& mask,
                  std::vector<FolderId>& ancestors, const std::function<void()>& afterEachFolder) {
  if (folder.empty() || folder.back() != kSeparator) folder.push_back(kSeparator);

  FolderId id;
  // A folder that cannot be examined cannot be listed either.
  if (!GetFolderId(folder, id)) return;
  for (const FolderId& ancestor : ancestors) {
    if (ancestor == id) return;
  }

  // One listing gives both the matching files and the subfolders, in listing
  // order; it is closed before any subfolder is opened, so one listing at most
  // is open at any depth.
  std::vector<std::string> subfolders;
  {
    TDirectorySearch search;
    TSearchRec rec;
    for (int result = search.FindFirst(folder, "*", kFolderPassMask, rec); result == 0;
         result = search.FindNext(rec)) {
      if ((rec.Attr & faDirectory) != 0) {
        if (rec.Name[0] != '.') subfolders.push_back(folder + rec.Name);
      } else if (MatchesMask(rec.Name, mask)) {
        list.Add(folder + rec.Name);
      }
    }
  }

  if (afterEachFolder) afterEachFolder();

  ancestors.push_back(id);
  for (std::string& subfolder : subfolders) {
    SearchFolder(list, std::move(subfolder), mask, ancestors, afterEachFolder);
  }
  ancestors.pop_back();
}

}  // namespace

void FindFiles(TStringList& list, const std::string& folder, const std::string& mask) {
  FindFiles(list, folder, mask, nullptr);
}

void FindFiles(TStringList& list, const std::string& folder, const std::string& mask,
               const std::function<void()>& afterEachFolder) {
  std::vector<FolderId> ancestors;
  SearchFolder(list, folder, mask, ancestors, afterEachFolder);
}

}  // namespace morvalin
