// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>
#include <string_view>

namespace morvalin::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's path, without a trailing separator.
  const std::string& Path() const { return path_; }
  // Path() + "/" + relative.
  std::string operator/(std::string_view relative) const;

  // Writes `content` to Path()/relative, creating folders on the way.
  std::string WriteFile(std::string_view relative, std::string_view content) const;
  // Creates Path()/relative and its parents.
  std::string MakeDir(std::string_view relative) const;
  // Writes `content` to a file `name` below folders nested deeper than
  // PATH_MAX, made one at a time through descriptors (no whole path could
  // name them); returns the file's full path.
  std::string WriteFileBeyondPathLimit(std::string_view name, std::string_view content) const;

 private:
  std::string path_;
};

std::string ReadWholeFile(const std::string& path);

}  // namespace morvalin::testing
