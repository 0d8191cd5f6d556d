#include "platform/file_stream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/errors.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;

size_t EntriesIn(const std::string& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

void Replace(const std::string& path, const std::string& content) {
  TAtomicFileWriter writer(path);
  writer.Write(content.data(), content.size());
  writer.Commit();
}

TEST(FileStream, ReadsSeeksAndReportsSize) {
  TempDir dir;
  const std::string path = dir.WriteFile("a.bin", "0123456789abcdef");
  TFileStream stream(path);
  EXPECT_EQ(stream.Size(), 16);
  char buffer[32] = {};
  stream.SetPosition(10);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  EXPECT_EQ(stream.Position(), 16);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0u);
}

TEST(FileStream, OpenErrorsNameTheFullPath) {
  TempDir dir;
  const std::string missing = dir / "sub/../missing.dds";
  try {
    TFileStream stream(missing);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + (dir / "missing.dds") + "\". No such file or directory");
  }
  // A folder and a FIFO are no files; the FIFO must not block the open.
  dir.MakeDir("folder.dds");
  EXPECT_THROW(TFileStream(dir / "folder.dds"), EFOpenError);
  ASSERT_EQ(mkfifo((dir / "pipe.dds").c_str(), 0600), 0);
  EXPECT_THROW(TFileStream(dir / "pipe.dds"), EFOpenError);
}

TEST(AtomicFileWriter, ReplacesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const std::string path = dir.WriteFile("HashList.db", std::string(1000, 'x'));
  chmod(path.c_str(), 0640);
  Replace(path, "short\r\n");
  EXPECT_EQ(ReadWholeFile(path), "short\r\n");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  Replace(dir / "new.txt", "");
  EXPECT_EQ(ReadWholeFile(dir / "new.txt"), "");
}

TEST(AtomicFileWriter, UncommittedWriteKeepsOldFile) {
  TempDir dir;
  const std::string path = dir.WriteFile("HashList.db", "old\r\n");
  {
    TAtomicFileWriter writer(path);
    writer.Write("new", 3);
  }
  EXPECT_EQ(ReadWholeFile(path), "old\r\n");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(AtomicFileWriter, CreateFailuresKeepOldFile) {
  TempDir dir;
  const std::string readOnly = dir.WriteFile("ro.txt", "keep");
  chmod(readOnly.c_str(), 0444);
  EXPECT_THROW(TAtomicFileWriter{readOnly}, EFCreateError);
  EXPECT_EQ(ReadWholeFile(readOnly), "keep");

  try {
    TAtomicFileWriter writer(dir / "no/such/folder/HashList.db");
    FAIL() << "created a file in a missing folder";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + (dir / "no/such/folder/HashList.db") +
                                         "\". No such file or directory");
  }
  // Even root cannot create files here.
  EXPECT_THROW(TAtomicFileWriter{"/proc/HashList.db"}, EFCreateError);
}

TEST(AtomicFileWriter, FullDiskRaisesWriteErrorAndKeepsOldFile) {
  TempDir dir;
  const std::string path = dir.WriteFile("DeleteTextures.txt", "old report\r\n");
  // A file-size limit makes the file system refuse writes as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool threw = false;
  try {
    TAtomicFileWriter writer(path);
    const std::string big(1 << 20, 'y');
    writer.Write(big.data(), big.size());
    writer.Commit();
  } catch (const EWriteError& e) {
    threw = true;
    EXPECT_STREQ(e.what(), "Stream write error");
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(threw);
  EXPECT_EQ(ReadWholeFile(path), "old report\r\n");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(FileLocks, ReaderAndWriterExcludeEachOther) {
  TempDir dir;
  const std::string path = dir.WriteFile("HashList.db", "a\r\n");
  {
    TFileStream reader(path);
    TFileStream secondReader(path);  // readers share
    EXPECT_THROW(TAtomicFileWriter{path}, EFCreateError);
  }
  TAtomicFileWriter writer(path);
  EXPECT_THROW(TFileStream{path}, EFOpenError);
}

}  // namespace
}  // namespace morvalin
