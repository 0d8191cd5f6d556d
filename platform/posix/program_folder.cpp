#include "platform/program_folder.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace morvalin {

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExtractFolderWithSeparator(const std::string& path) {
  const size_t last = path.rfind(kPathSeparator);
  std::string folder = last == std::string::npos ? std::string() : path.substr(0, last + 1);
  if (folder.empty() || folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder;
}

}  // namespace morvalin
