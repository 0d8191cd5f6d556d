/*
 * Splits, joins and trims path strings around kPathSeparator without touching the disk; RootLength
 * marks the leading root that trimming and splitting must keep.
 */
#include "platform/path_text.h"

#include <algorithm>

namespace morvalin {

size_t RootLength(std::string_view path) {
#ifdef _WIN32
  // A drive letter counts as root: "C:" followed by the separator gives 3, a bare "C:" gives 2.
  if (path.size() >= 2 && path[1] == ':')
    return path.size() >= 3 && path[2] == kPathSeparator ? 3 : 2;
#endif
  return !path.empty() && path[0] == kPathSeparator ? 1 : 0;
}

std::string WithTrailingSeparator(std::string folder) {
  if (folder.empty() || folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder;
}

std::string WithoutTrailingSeparator(std::string path) {
  // At least one character is kept, so "a//" becomes "a" and a lone separator stays as the root
  // instead of turning empty.
  const size_t keep = std::max<size_t>(RootLength(path), 1);
  while (path.size() > keep && path.back() == kPathSeparator) path.pop_back();
  return path;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path += folder;
  if (!folder.empty() && folder.back() != kPathSeparator) path += kPathSeparator;
  path += name;
  return path;
}

std::string FolderPartOf(std::string_view path) {
  const size_t last = path.rfind(kPathSeparator);
  // A name with no separator lies in the current folder.
  if (last == std::string_view::npos) return ".";
  const size_t root = RootLength(path);
  // A separator inside the root keeps the root: for "/a", last is 0 and root is 1, giving "/".
  return std::string(path.substr(0, last < root ? root : last));
}

std::string NamePartOf(std::string_view path) {
  const size_t last = path.rfind(kPathSeparator);
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string ExtractFolderWithSeparator(const std::string& path) {
#ifdef _WIN32
  // A drive colon also ends the folder part here.
  const size_t last = path.find_last_of("\\:");
#else
  const size_t last = path.rfind(kPathSeparator);
#endif
  return WithTrailingSeparator(last == std::string::npos ? std::string()
                                                         : path.substr(0, last + 1));
}

}  // namespace morvalin
