// Paths as text: the separator, a folder and a name joined, the separators at
// a folder's end. One set of rules for every layer, so a path is never built
// with a doubled separator in one place and without a root in another.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvalin {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// How many characters the root at the start of `path` takes: "/" on POSIX;
// "C:\", "C:" or a leading "\" on Windows; 0 for a relative path.
size_t RootLength(std::string_view path);

// `folder` ending in a separator; one is appended when it is empty or does
// not end in one.
std::string WithTrailingSeparator(std::string folder);

// `path` without the separators at its end; a root keeps its own ("/",
// "C:\").
std::string WithoutTrailingSeparator(std::string path);

// `name` inside `folder`, with one separator between them: none is added
// after a folder that ends in one (a root).
std::string JoinPath(std::string_view folder, std::string_view name);

// The folder part of `path` as it is written, without the separator before
// the name: "." for a bare name, the root for a name in the root.
std::string FolderPartOf(std::string_view path);

// What follows the last separator of `path`.
std::string NamePartOf(std::string_view path);

// Everything up to and including the last separator of `path` (on Windows
// also a drive's colon: "C:name" has the folder "C:\"), with a separator
// appended when it does not end in one.
std::string ExtractFolderWithSeparator(const std::string& path);

}  // namespace morvalin
