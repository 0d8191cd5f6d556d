// The texture search.
#pragma once

#include <functional>
#include <string>

#include "store/string_list.h"

namespace morvalin {

// Appends to `list` the full path of every file below `folder` whose name
// matches `mask`, in pre-order: a folder's own files, then each subfolder's
// tree. Folders whose names begin with "." are passed over; folders that
// cannot be listed are passed over in silence.
void FindFiles(TStringList& list, const std::string& folder, const std::string& mask);

// The same, calling `afterEachFolder` once each folder's entries are in the
// list (for progress); an exception it throws ends the search.
void FindFiles(TStringList& list, const std::string& folder, const std::string& mask,
               const std::function<void()>& afterEachFolder);

}  // namespace morvalin
