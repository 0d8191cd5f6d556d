// What the move hands the trash, for a test that trashes a file directly:
// the file as it is now, below its own folder as the chosen folder.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/env.h"

namespace morvalin::testing {

inline FileIdentity IdentityNow(const std::string& path) {
  std::string error;
  const std::optional<FileIdentity> identity = Env::Default().IdentifyPath(path, error);
  return identity.value_or(FileIdentity{});
}

inline TrashRequest RequestToTrash(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  const std::string folder =
      separator == std::string::npos ? std::string(".") : path.substr(0, separator);
  return {folder, IdentityNow(folder), path, IdentityNow(path)};
}

}  // namespace morvalin::testing
