// Whether a file's data is in memory, asked without reading from the disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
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

// Whether any page of the open file is in memory, as the system's page
// table says.
bool AnyPageResident(int fd, size_t size) {
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return true;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::string resident((size + page - 1) / page, '\0');
  const bool known = mincore(map, size, reinterpret_cast<unsigned char*>(resident.data())) == 0;
  munmap(map, size);
  if (!known) return true;
  for (char c : resident) {
    if (c & 1) return true;
  }
  return false;
}

// Writes the file to the disk and lets the system forget its pages; false
// where it keeps them anyway: a file system in memory, or pages the system
// would not let go of just now (a busy machine may hold them a while).
bool Evict(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  fsync(fd);
  struct statfs info {};
  bool kept = fstatfs(fd, &info) != 0 || info.f_type == kTmpfsMagic;
  const off_t size = lseek(fd, 0, SEEK_END);
  for (int attempt = 0; !kept && attempt < 20; ++attempt) {
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (size <= 0 || !AnyPageResident(fd, static_cast<size_t>(size))) break;
    if (attempt == 19) kept = true;
    usleep(50000);
  }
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

  if (!Evict(large)) GTEST_SKIP() << "the system keeps this file's pages in memory";
  EXPECT_FALSE(FileLooksCached(large));
  // Its end read back, its start still on the disk alone (the question
  // above may have started the system reading the start).
  if (!Evict(large)) GTEST_SKIP() << "the system keeps this file's pages in memory";
  ReadRange(large, (3 << 20) - 65536, 65536);
  EXPECT_FALSE(FileLooksCached(large));
  ReadRange(large, 0, 3 << 20);
  EXPECT_TRUE(FileLooksCached(large));
}

}  // namespace
}  // namespace morvalin
