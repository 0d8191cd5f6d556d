// A sparse file past 4 GiB, for the digests of large files.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace morvalin::testing {

// 4 GiB + 16 bytes: zeros (sparse) with "0123456789abcdef" at offset 2^32, so
// a size or position cut to 32 bits shows. False when the file system cannot
// hold it.
inline bool MakeFileBeyond4GiB(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const off_t markerAt = off_t{1} << 32;
  const bool made =
      ftruncate(fd, markerAt + 16) == 0 && pwrite(fd, "0123456789abcdef", 16, markerAt) == 16;
  close(fd);
  return made;
}

// Its digest, computed once with md5sum over a file made the same way.
inline constexpr const char* kMd5OfFileBeyond4GiB = "debe9565aa530e3c5a7a2e16d00e9f00";

}  // namespace morvalin::testing
