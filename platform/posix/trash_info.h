// The restore information of a trashed file, in the freedesktop.org trash
// layout: one ".trashinfo" file per trashed file, in the trash's info
// folder, named after the file's name in the trash's files folder.
#pragma once

#include <ctime>
#include <string>

#include "platform/common/platform_only.h"

namespace morvalin::posix {

// The path as a trash info file holds it: every byte but the unreserved
// characters of a URI and "/" percent-encoded, so any name, one that is not
// valid UTF-8 or holds a line break included, reads back exactly.
std::string PercentEncodePath(const std::string& path);

// The whole content of the info file for the file that lay at `path`
// (absolute, or relative to the mount's top for a trash there) and was
// trashed at `when`, given in local time as the format asks.
std::string TrashInfoText(const std::string& path, std::time_t when);

// The name the file called `name` gets in the trash at attempt `attempt`
// (0 first): the name itself, then the name with a number before its
// extension, then with a random part, so that many files of one name do not
// make each try every name before. Cut to fit a name of the system with the
// info file's ending added.
std::string TrashNameCandidate(const std::string& name, int attempt);

}  // namespace morvalin::posix
