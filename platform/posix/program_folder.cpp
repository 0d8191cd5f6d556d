/*
 * Finds the running program's own path by reading the /proc/self/exe link; empty when it cannot be
 * read.
 */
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
    // A full buffer may mean truncation.
    if (static_cast<size_t>(length) < buffer.size()) {
      return std::string(buffer.data(), static_cast<size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace morvalin
