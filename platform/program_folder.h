// Where the running program lives.
#pragma once

#include <string>

namespace morvalin {

// Full path of the running executable.
std::string ExecutablePath();

// The folder part of `path`: everything up to and including its last
// separator, with a separator appended when it does not end in one.
std::string ExtractFolderWithSeparator(const std::string& path);

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

}  // namespace morvalin
