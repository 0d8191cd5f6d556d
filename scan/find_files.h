// The texture search.
#pragma once

#include <string>

#include "store/string_list.h"

namespace morvalin {

// Appends to `list` the full path of every file below `folder` whose name
// matches `mask`, in pre-order: a folder's own files, then each subfolder's
// tree. Folders whose names begin with "." are passed over; folders that
// cannot be listed are passed over in silence.
void FindFiles(TStringList& list, const std::string& folder, const std::string& mask);

}  // namespace morvalin
