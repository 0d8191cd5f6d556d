// The texture search.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/env.h"
#include "store/string_list.h"

namespace morvalin {

// Appends to `list` the full path of every file below `folder` whose name
// matches `mask`, in pre-order: a folder's own files, then each subfolder's
// tree. Folders whose names begin with "." are passed over, and so is a
// folder already searched (reached again through a link); folders that
// cannot be listed are passed over in silence.
void FindFiles(TStringList& list, const std::string& folder, const std::string& mask);

// What a search did beyond the paths it found.
struct SearchReport {
  // Folders listed; each real folder counts once, however many links lead
  // to it.
  uint64_t foldersListed = 0;
  // Folders that could not be listed, or whose listing failed part-way (the
  // entries delivered before the failure are kept), and the first of them
  // with the system's reason.
  uint64_t foldersPassedOver = 0;
  std::string firstPassedOver;
  std::string firstReason;
};

struct SearchOptions {
  // Called once each folder's entries are in the list (for progress); an
  // exception it throws ends the search.
  std::function<void()> afterEachFolder;
  // Called before each step of a listing (the folder's open and each next
  // entry), any of which may take a while on a slow share: an exception it
  // throws (a stop) ends the search there.
  std::function<void()> beforeEachStep;
  SearchReport* report = nullptr;  // filled when given
  // The folders as the search reads them: the real file system unless a
  // test wraps it to make one step fail.
  Env* env = nullptr;
  // The folders below are listed ahead of the search on threads of its own,
  // many at once, when the tree lies on a local disk (FoldersAhead). What
  // the search finds stays the same.
  bool listAhead = false;
};

void FindFiles(TStringList& list, const std::string& folder, const std::string& mask,
               const SearchOptions& options);

}  // namespace morvalin
