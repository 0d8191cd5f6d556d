// Whether a file's data is in memory, asked without reading from the disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/disk_kind.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::TempDir;

constexpr long kTmpfsMagic = 0x01021994;

// Writes the file to the disk and lets the system forget its pages; false
// where it keeps them anyway (a file system in memory).
bool Evict(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  fsync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  struct statfs info {};
  const bool kept = fstatfs(fd, &info) != 0 || info.f_type == kTmpfsMagic;
  close(fd);
  return !kept;
}

void ReadRange(const std::string& path, std::streamoff from, std::streamsize count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(from);
  std::string bytes(static_cast<size_t>(count), '\0');
  in.read(bytes.data(), count);
  ASSERT_EQ(in.gcount(), count);
}

TEST(FileLooksCached, AnswersFromMemoryOnly) {
  TempDir dir;
  const std::string small = dir.WriteFile("small.dds", std::string(5000, 's'));
  const std::string large = dir.WriteFile("large.dds", std::string(3 << 20, 'l'));
  const std::string empty = dir.WriteFile("empty.dds", "");
  EXPECT_TRUE(FileLooksCached(small));  // just written: its pages are in memory
  EXPECT_TRUE(FileLooksCached(large));
  EXPECT_TRUE(FileLooksCached(empty));
  EXPECT_FALSE(FileLooksCached(dir / "missing.dds"));
  EXPECT_FALSE(FileLooksCached(dir.Path()));  // a folder

  if (!Evict(large)) GTEST_SKIP() << "this file system keeps every page in memory";
  EXPECT_FALSE(FileLooksCached(large));
  // Its end read back, its start still on the disk alone (the question
  // above may have started the system reading the start).
  ASSERT_TRUE(Evict(large));
  ReadRange(large, (3 << 20) - 65536, 65536);
  EXPECT_FALSE(FileLooksCached(large));
  ReadRange(large, 0, 3 << 20);
  EXPECT_TRUE(FileLooksCached(large));
}

}  // namespace
}  // namespace morvalin
