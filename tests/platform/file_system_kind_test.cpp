#include "platform/posix/file_system_kind.h"

#include <gtest/gtest.h>
#include <sys/statfs.h>

#include <cstdint>
#include <string>

#include "platform/file_stream.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

TEST(FileSystemKind, TrustsStatValuesOnlyOnLocalFileSystems) {
  struct Case {
    const char* name;
    uint64_t type;
    bool trusted;
  };
  for (const Case& c : {
           Case{"ext4", 0xEF53, true},
           Case{"xfs", 0x58465342, true},
           Case{"btrfs", 0x9123683E, true},
           Case{"f2fs", 0xF2F52010, true},
           Case{"tmpfs", 0x01021994, true},
           Case{"zfs", 0x2FC12FC1, true},
           Case{"vfat", 0x4d44, false},
           Case{"exfat", 0x2011BAB0, false},
           Case{"ntfs3", 0x7366746e, false},
           Case{"fuse", 0x65735546, false},
           Case{"nfs", 0x6969, false},
           Case{"cifs", 0xFF534D42, false},
           Case{"smb2", 0xFE534D42, false},
           Case{"overlay", 0x794c7630, false},
           Case{"proc", 0x9fa0, false},
       }) {
    EXPECT_EQ(TrustedFileSystemType(c.type), c.trusted) << c.name;
  }
}

// The open file asks its own file system.
TEST(FileSystemKind, AnOpenFileAnswersForItsFileSystem) {
  EXPECT_FALSE(TFileStream("/proc/self/status").StatValuesTellContent());
  testing::TempDir dir;
  const std::string file = dir.WriteFile("a.dds", "x");
  struct statfs info {};
  ASSERT_EQ(statfs(file.c_str(), &info), 0);
  EXPECT_EQ(TFileStream(file).StatValuesTellContent(),
            TrustedFileSystemType(static_cast<uint64_t>(info.f_type)));
}

}  // namespace
}  // namespace morvalin
