// A program folder and a texture tree for command tests, with contents whose
// MD5 digests are well known.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fake_front_end.h"
#include "support/temp_dir.h"

namespace morvalin::testing {

inline constexpr const char* kMd5OfA = "0cc175b9c0f1b6a831c399e269772661";       // "a"
inline constexpr const char* kMd5OfAbc = "900150983cd24fb0d6963f7d28e17f72";     // "abc"
inline constexpr const char* kMd5OfDigest = "f96b697d7cb7938d525a2f31aaf161d0";  // "message digest"

class CommandTest : public ::testing::Test {
 protected:
  // The program folder, ending in the separator as AppPath does.
  std::string AppPath() const { return data_.Path() + "/"; }
  std::string HashListPath() const { return AppPath() + "HashList.db"; }
  std::string ReportPath() const { return AppPath() + "DeleteTextures.txt"; }
  std::string HashListText() const { return ReadWholeFile(HashListPath()); }
  std::string ReportText() const { return ReadWholeFile(ReportPath()); }
  bool Exists(const std::string& path) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  }

  TempDir data_;
  TempDir tree_;
};

}  // namespace morvalin::testing
