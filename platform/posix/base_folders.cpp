/*
 * Finds absolute folders from the environment or the user's entry, each normalised by
 * FullPathName. An empty string means none was found.
 */
#include "platform/posix/base_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/system_error.h"

namespace morvalin::posix {

std::string AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return FullPathName(value);
}

std::string HomeFolder() {
  std::string home = AbsoluteFromEnvironment("HOME");
  if (!home.empty()) return home;
  // If the entry does not fit in 16 KiB, getpwuid_r fails and nothing is returned.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return FullPathName(found->pw_dir);
  }
  return {};
}

}  // namespace morvalin::posix
