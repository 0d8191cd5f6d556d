// Opening files with the sharing modes of CreateFileW: a reader shares with
// readers only, a writer with nobody, and the failures carry the system's
// text.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/system_error.h"
#include "platform/wide_text.h"
#include "scan/digest/get_file_hash.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;

// Another program's handle on a file.
class OtherHandle {
 public:
  // Opens an existing file and reads GetLastError at once, before any other call can change it, so
  // Error gives the reason for a failed open; when Opened is true, Error means nothing.
  OtherHandle(const std::string& path, DWORD access, DWORD sharing)
      : handle_(CreateFileW(win32::Widen(path).c_str(), access, sharing, nullptr, OPEN_EXISTING, 0,
                            nullptr)),
        error_(GetLastError()) {}
  ~OtherHandle() {
    // Only a valid handle is closed. The handle stays open for the object's whole life, so
    // whatever it blocks stays blocked until the scope ends.
    if (Opened()) CloseHandle(handle_);
  }
  // Copying is deleted so that two objects can never close the same handle.
  OtherHandle(const OtherHandle&) = delete;
  OtherHandle& operator=(const OtherHandle&) = delete;
  bool Opened() const { return handle_ != INVALID_HANDLE_VALUE; }
  DWORD Error() const { return error_; }

 private:
  HANDLE handle_;
  DWORD error_;
};

// An OtherHandle opened with this sharing gives up nothing itself, so any refusal it meets comes
// from the sharing mode of the handle already open on the file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The writer shares everything, so the digest fails only if its own open refuses to share with a
// writer, which gives ERROR_SHARING_VIOLATION.
TEST(Win32FileStream, FileOpenForWritingElsewhereCannotBeDigested) {
  TempDir dir;
  const std::string path = dir.WriteFile("held.dds", "abc");
  const OtherHandle writer(path, GENERIC_WRITE, kShareAll);
  ASSERT_TRUE(writer.Opened());
  try {
    GetFileHash(path);
    FAIL() << "the digest opened a file another program writes";
  } catch (const EFOpenError& error) {
    // The message is the quoted path, a full stop, a space, then the system text. That text must
    // be non-empty and end in neither a full stop nor a newline, so the message never ends in a
    // doubled stop or a line break.
    const std::string text = SystemErrorText(ERROR_SHARING_VIOLATION);
    EXPECT_EQ(error.what(), "Cannot open file \"" + path + "\". " + text);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_NE(text.back(), '\n');
  }
}

TEST(Win32FileStream, ReaderSharesWithReadersOnly) {
  TempDir dir;
  const std::string path = dir.WriteFile("a.dds", "abc");
  TFileStream stream(path);
  EXPECT_EQ(stream.Size(), 3);
  // The other reader succeeds and the writer below fails, which shows that the stream shares
  // reading but not writing.
  EXPECT_TRUE(OtherHandle(path, GENERIC_READ, kShareAll).Opened());
  const OtherHandle writer(path, GENERIC_WRITE, kShareAll);
  EXPECT_FALSE(writer.Opened());
  EXPECT_EQ(writer.Error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // The digest opens a second read handle while the stream is still open, so this passes only if
  // the digest also shares with readers.
  EXPECT_EQ(GetFileHash(path), "900150983cd24fb0d6963f7d28e17f72") << "a second reader is fine";
}

TEST(Win32FileStream, MissingFileNamesTheFullPath) {
  TempDir dir;
  try {
    TFileStream stream(dir / "missing.dds");
    FAIL();
  } catch (const EFOpenError& error) {
    EXPECT_EQ(error.what(), "Cannot open file \"" + (dir / "missing.dds") + "\". " +
                                SystemErrorText(ERROR_FILE_NOT_FOUND));
  }
}

// After Commit the file holds only "new" and none of the longer old text, so the writer replaces
// the whole file rather than writing over its start.
TEST(Win32AtomicFileWriter, ReplacesWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const std::string path = dir.WriteFile("HashList.db", "old and longer content");
  {
    TAtomicFileWriter writer(path);
    writer.Write("new", 3);
    writer.Commit();
  }
  EXPECT_EQ(ReadWholeFile(path), "new");
  {
    TAtomicFileWriter writer(path);
    // The writer is destroyed without Commit, so what it wrote must be thrown away.
    writer.Write("dropped", 7);
  }
  EXPECT_EQ(ReadWholeFile(path), "new") << "a writer without Commit keeps the old file";
  // HashList.db should be the only file left; any other file would be a temporary that one of the
  // two writers left behind.
  WIN32_FIND_DATAW data{};
  const HANDLE search = FindFirstFileW(win32::Widen(dir / "*").c_str(), &data);
  int files = 0;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++files;
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }
  EXPECT_EQ(files, 1) << "no temporary file is left";
}

TEST(Win32AtomicFileWriter, CreateFailuresKeepTheOldFile) {
  TempDir dir;
  const std::string held = dir.WriteFile("held.txt", "held");
  const std::string readOnly = dir.WriteFile("readonly.txt", "kept");
  ASSERT_TRUE(SetFileAttributesW(win32::Widen(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
  // This reader shares reading only, so opening held to write or delete it hits a sharing
  // violation.
  const OtherHandle reader(held, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(reader.Opened());

  const struct {
    std::string path;
    DWORD error;
  } cases[] = {{held, ERROR_SHARING_VIOLATION},
               {readOnly, ERROR_ACCESS_DENIED},
               {dir / "no\\such\\x.txt", ERROR_PATH_NOT_FOUND}};
  for (const auto& c : cases) {
    try {
      TAtomicFileWriter writer(c.path);
      writer.Write("x", 1);
      writer.Commit();
      // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining cases.
      ADD_FAILURE() << c.path << " was replaced";
    } catch (const EFCreateError& error) {
      EXPECT_EQ(error.what(), "Cannot create file \"" + c.path + "\". " +
                                  SystemErrorText(static_cast<int>(c.error)));
    }
  }
  EXPECT_EQ(ReadWholeFile(held), "held");
  EXPECT_EQ(ReadWholeFile(readOnly), "kept");
  SetFileAttributesW(win32::Widen(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A reader that shares everything is still refused while the writer exists, before any Write, so
// the writer holds the target without sharing from the moment it is built.
TEST(Win32AtomicFileWriter, NobodyOpensTheFileWhileItIsWritten) {
  TempDir dir;
  const std::string path = dir.WriteFile("report.txt", "old");
  TAtomicFileWriter writer(path);
  const OtherHandle reader(path, GENERIC_READ, kShareAll);
  EXPECT_FALSE(reader.Opened());
  EXPECT_EQ(reader.Error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

}  // namespace
}  // namespace morvalin
