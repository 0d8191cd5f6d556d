/*
 * Checks two predicates that take a statfs file-system type number: whether stat values there tell
 * the content, and whether the reported size is the length. The first test pins both answers for a
 * table of named types. The second checks that an open TFileStream gives the same answers for the
 * file system its own path is on, by comparing them with a direct statfs of that path, so it holds
 * wherever the temporary folder lives.
 */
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
    bool sizeIsLength;
  };
  // The two flags are independent: tmpfs, vfat or nfs are not trusted yet sizes are lengths there,
  // while fuse, overlay, proc and sysfs are neither.
  for (const Case& c : {
           Case{"ext4", 0xEF53, true, true},
           Case{"xfs", 0x58465342, true, true},
           Case{"btrfs", 0x9123683E, true, true},
           Case{"f2fs", 0xF2F52010, true, true},
           Case{"tmpfs", 0x01021994, false, true},
           Case{"zfs", 0x2FC12FC1, true, true},
           Case{"vfat", 0x4d44, false, true},
           Case{"exfat", 0x2011BAB0, false, true},
           Case{"ntfs3", 0x7366746e, false, true},
           Case{"fuse", 0x65735546, false, false},
           Case{"nfs", 0x6969, false, true},
           Case{"cifs", 0xFF534D42, false, true},
           Case{"smb2", 0xFE534D42, false, true},
           Case{"overlay", 0x794c7630, false, false},
           Case{"proc", 0x9fa0, false, false},
           Case{"sysfs", 0x62656572, false, false},
       }) {
    // The name is streamed so that a failing row says which file system it was.
    EXPECT_EQ(TrustedFileSystemType(c.type), c.trusted) << c.name;
    EXPECT_EQ(SizesAreLengthsOn(c.type), c.sizeIsLength) << c.name;
  }
}

// The open file asks its own file system.
TEST(FileSystemKind, AnOpenFileAnswersForItsFileSystem) {
  const TFileStream status("/proc/self/status");
  EXPECT_FALSE(status.StatValuesTellContent());
  EXPECT_FALSE(status.SizeIsLength()) << "it reports 0 and gives more";
  testing::TempDir dir;
  const std::string file = dir.WriteFile("a.dds", "x");
  // Zero-initialised so that no field is read uninitialised if the call fails.
  struct statfs info {};
  ASSERT_EQ(statfs(file.c_str(), &info), 0);
  const TFileStream stream(file);
  // The cast brings f_type, whose type is not uint64_t, to the type the predicates take.
  EXPECT_EQ(stream.StatValuesTellContent(),
            TrustedFileSystemType(static_cast<uint64_t>(info.f_type)));
  EXPECT_EQ(stream.SizeIsLength(), SizesAreLengthsOn(static_cast<uint64_t>(info.f_type)));
}

}  // namespace
}  // namespace morvalin
