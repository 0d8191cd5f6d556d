// GetFileHash over real files: the text form, the errors that reach the
// caller, and a file larger than 4 GiB.
#include "scan/digest/get_file_hash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/errors.h"
#include "platform/file_stream.h"
#include "scan/digest/id_hash_message_digest.h"
#include "support/big_file.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;
using testing::MakeFileBeyond4GiB;
using testing::TempDir;

// Runs GetFileHash on `path` and returns the message of an `Error` it throws, or "no error" if
// nothing is thrown, so a missing error fails the string comparison instead of ending the test;
// other exception types pass through.
template <typename Error>
std::string MessageOf(const std::string& path) {
  try {
    GetFileHash(path);
  } catch (const Error& error) {
    return error.what();
  }
  return "no error";
}

TEST(GetFileHash, LowerCaseFormOfTheEnginesText) {
  TempDir dir;
  const std::string path = dir.WriteFile("a.dds", "message digest");
  const std::string digest = GetFileHash(path);
  EXPECT_EQ(digest, "f96b697d7cb7938d525a2f31aaf161d0");

  // Hashing the same file directly with the MD5 engine gives the same digest in upper case, so
  // GetFileHash returns that engine's text in lower case.
  TFileStream file(path);
  TIdFileStream stream(file);
  TIdHashMessageDigest5 md5;
  EXPECT_EQ(md5.HashStreamAsHex(stream), "F96B697D7CB7938D525A2F31AAF161D0");

  // An empty file gives the same value as the empty message in the MD5 test suite.
  EXPECT_EQ(GetFileHash(dir.WriteFile("empty.dds", "")), "d41d8cd98f00b204e9800998ecf8427e");
  // Same bytes under another name and folder.
  EXPECT_EQ(GetFileHash(dir.WriteFile("sub/other.dds", "message digest")), digest);
}

TEST(GetFileHash, MissingFileRaisesTheOpenError) {
  TempDir dir;
  const std::string path = dir / "missing.dds";
  EXPECT_EQ(MessageOf<EFOpenError>(path),
            "Cannot open file \"" + path + "\". No such file or directory");
}

TEST(GetFileHash, LinkWithoutTargetRaisesTheOpenError) {
  TempDir dir;
  const std::string path = dir / "dangling.dds";
  fs::create_symlink(dir / "gone.dds", path);
  EXPECT_EQ(MessageOf<EFOpenError>(path),
            "Cannot open file \"" + path + "\". No such file or directory");
}

TEST(GetFileHash, FileBeingReplacedCannotBeRead) {
  TempDir dir;
  const std::string path = dir.WriteFile("a.dds", "old");
  TAtomicFileWriter writer(path);  // holds the file exclusively until it ends
  // Only the prefix is checked: rfind at position 0 returns 0 just when the message starts with
  // it, and the reason that follows is left open.
  EXPECT_EQ(MessageOf<EFOpenError>(path).rfind("Cannot open file \"" + path + "\". ", 0), 0u);
}

TEST(GetFileHash, FileEndingBeforeItsSizeRaisesTheReadError) {
  // sysfs attributes report a size of one page and deliver fewer bytes, as a
  // file truncated behind our back would.
  const std::string path = "/sys/kernel/mm/transparent_hugepage/enabled";
  std::error_code ec;
  // With the error_code overload a failed call also returns a value other than 4096, so both a
  // missing attribute and an unexpected size skip the test.
  if (fs::file_size(path, ec) != 4096 || ec) GTEST_SKIP() << path << " not available";
  EXPECT_EQ(MessageOf<EReadError>(path),
            "Cannot read file \"" + path + "\". The file ended before its expected size");
}

TEST(GetFileHash, FileLargerThan4GiB) {
#ifndef NDEBUG
  GTEST_SKIP() << "reads 4 GiB; too slow in an unoptimised build (PositionsBeyond4GiB still runs)";
#endif
  TempDir dir;
  const std::string path = dir / "big.dds";
  if (!MakeFileBeyond4GiB(path)) GTEST_SKIP() << "no room for a 4 GiB sparse file";
  EXPECT_EQ(GetFileHash(path), testing::kMd5OfFileBeyond4GiB);
}

TEST(GetFileHash, PositionsBeyond4GiB) {
  TempDir dir;
  const std::string path = dir / "big.dds";
  if (!MakeFileBeyond4GiB(path)) GTEST_SKIP() << "no room for a 4 GiB sparse file";
  TFileStream file(path);
  TIdFileStream stream(file);
  TIdHashMessageDigest5 md5;
  // The file is 2^32 + 16 = 4294967312 bytes long.
  EXPECT_EQ(stream.Size(), (int64_t{1} << 32) + 16);
  // A start of 2^32 and size -1 hash only the 16 bytes written past the 4 GiB mark.
  EXPECT_EQ(md5.HashStreamAsHex(stream, int64_t{1} << 32, -1),
            md5.HashStringAsHex("0123456789abcdef"));
  // This window runs from 4 bytes before the 4 GiB mark to 4 bytes past it, so it takes four zero
  // bytes followed by "0123".
  EXPECT_EQ(md5.HashStreamAsHex(stream, (int64_t{1} << 32) - 4, 8),
            md5.HashStringAsHex(std::string(4, '\0') + "0123"));
}

}  // namespace
}  // namespace morvalin
