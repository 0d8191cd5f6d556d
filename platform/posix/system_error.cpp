/*
 * Turns system error codes into text and relative paths into absolute ones, folded as the system
 * would resolve them from the current directory.
 */
#include "platform/system_error.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/posix/path_folding.h"

namespace morvalin {

std::string SystemErrorText(int code) { return TrimErrorText(std::strerror(code)); }

std::string FullPathName(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute.front() != '/') {
    std::vector<char> buffer(4096);
    // getcwd fails with ERANGE while the buffer is too short; any other failure returns the path
    // unchanged.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return path;
      buffer.resize(buffer.size() * 2);
    }
    absolute = std::string(buffer.data()) + "/" + path;
  }
  std::string result = posix::FoldPathAsTheSystemDoes(absolute);
  // Keep a trailing separator the caller gave (a folder name).
  if (absolute.back() == '/' && result.back() != '/') result += '/';
  return result;
}

}  // namespace morvalin
