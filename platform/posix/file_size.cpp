#include "platform/file_size.h"

#include <sys/stat.h>

namespace morvalin {

uint64_t FileSizeOrZero(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || info.st_size < 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

}  // namespace morvalin
