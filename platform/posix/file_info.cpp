/*
 * Tells whether a path names an existing folder, following links through stat.
 */
#include "platform/file_info.h"

#include <sys/stat.h>

namespace morvalin {

bool IsExistingFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace morvalin
