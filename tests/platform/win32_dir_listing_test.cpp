// The listing and the texture search over FindFirstFileW / FindNextFileW:
// the attribute filter with real hidden and system bits, long names only,
// and full paths with one backslash between folder and name.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/dir_listing.h"
#include "platform/wide_text.h"
#include "scan/search/find_files.h"
#include "store/string_list.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using Entries = std::vector<std::pair<std::string, uint32_t>>;

// ASSERT_TRUE in a void helper leaves only this helper on failure, so SetUp goes on building the
// fixture; the path is widened to UTF-16 for the wide call.
void SetAttributes(const std::string& path, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesW(win32::Widen(path).c_str(), attributes)) << path;
}

// Walks one folder with FindFirst and FindNext until either returns non-zero. Only the four bits
// under test are kept, so bits like archive, which the file system may set, cannot break a
// comparison. Sorting removes the listing order from what is compared.
Entries ListAll(const std::string& folder, const std::string& mask, uint32_t attrMask) {
  Entries entries;
  TDirectorySearch search;
  TSearchRec rec;
  for (int result = search.FindFirst(folder, mask, attrMask, rec); result == 0;
       result = search.FindNext(rec)) {
    entries.emplace_back(rec.Name, rec.Attr & (faReadOnly | faHidden | faSysFile | faDirectory));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

class Win32Listing : public ::testing::Test {
 protected:
  // c.dds.bak must never match "*.dds", and a folder named x.dds must pass only the folder mask.
  // The FindFiles test below expects nothing from .cache in its result.
  void SetUp() override {
    dir_.WriteFile("plain.dds", "");
    SetAttributes(dir_.WriteFile("hidden.dds", ""), FILE_ATTRIBUTE_HIDDEN);
    SetAttributes(dir_.WriteFile("system.dds", ""), FILE_ATTRIBUTE_SYSTEM);
    SetAttributes(dir_.WriteFile("readonly.dds", ""), FILE_ATTRIBUTE_READONLY);
    dir_.MakeDir("x.dds");
    dir_.WriteFile("x.dds\\inner.dds", "");
    SetAttributes(dir_.MakeDir("Hidden folder"), FILE_ATTRIBUTE_HIDDEN);
    dir_.WriteFile("Hidden folder\\deep.DDS", "");
    dir_.WriteFile(".cache\\skipped.dds", "");
    dir_.WriteFile("c.dds.bak", "");
  }
  // With the trailing backslash; FindFiles is run both with and without it, and each run must
  // produce the same single-backslash paths.
  std::string Folder() const { return dir_.Path() + "\\"; }

  testing::TempDir dir_;
};

TEST_F(Win32Listing, AttributeFilterTable) {
  const struct {
    uint32_t mask;
    Entries expected;
  } cases[] = {
      // File pass: hidden, system and read-only files listed, the folder
      // named x.dds not.
      {kFilePassMask,
       {{"hidden.dds", faHidden},
        {"plain.dds", 0},
        {"readonly.dds", faReadOnly},
        {"system.dds", faSysFile}}},
      {kFilePassMask & ~faHidden,
       {{"plain.dds", 0}, {"readonly.dds", faReadOnly}, {"system.dds", faSysFile}}},
      {kFilePassMask & ~faSysFile,
       {{"hidden.dds", faHidden}, {"plain.dds", 0}, {"readonly.dds", faReadOnly}}},
      // Folder pass: everything, the folder x.dds included.
      {kFolderPassMask,
       {{"hidden.dds", faHidden},
        {"plain.dds", 0},
        {"readonly.dds", faReadOnly},
        {"system.dds", faSysFile},
        {"x.dds", faDirectory}}},
  };
  // Only top-level entries are compared: "Hidden folder" and ".cache" do not match "*.dds", and
  // the files inside folders are not listed here.
  for (const auto& c : cases) {
    EXPECT_EQ(ListAll(Folder(), "*.dds", c.mask), c.expected) << "mask 0x" << std::hex << c.mask;
  }
  // With "*.*" and the folder mask, "." and ".." are not dropped; each must come back exactly
  // once.
  const Entries everything = ListAll(Folder(), "*.*", kFolderPassMask);
  EXPECT_EQ(std::count_if(everything.begin(), everything.end(),
                          [](const auto& e) { return e.first == "." || e.first == ".."; }),
            2);
}

TEST_F(Win32Listing, MissingFolderGivesTheSystemErrorCode) {
  TDirectorySearch search;
  TSearchRec rec;
  // The failure comes back as the Windows error code, not a generic -1; FindNext afterwards must
  // see a closed handle.
  const int result = search.FindFirst(dir_ / "missing\\", "*", kFolderPassMask, rec);
  EXPECT_TRUE(result == ERROR_PATH_NOT_FOUND || result == ERROR_FILE_NOT_FOUND) << result;
  EXPECT_EQ(search.FindNext(rec), ERROR_INVALID_HANDLE) << "the listing closed itself";
}

TEST_F(Win32Listing, FindFilesGivesBackslashPathsInPreOrder) {
  for (const std::string& folder : {dir_.Path(), Folder()}) {
    TStringList list;
    // A line already in the list must stay first, since FindFiles appends to the list.
    list.Add("kept");
    FindFiles(list, folder, "*.dds");
    std::vector<std::string> lines = list.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "kept");
    lines.erase(lines.begin());
    // Own files first (in listing order), then each subfolder's.
    std::vector<std::string> own(lines.begin(), lines.begin() + 4);
    std::sort(own.begin(), own.end());
    EXPECT_EQ(own, (std::vector<std::string>{Folder() + "hidden.dds", Folder() + "plain.dds",
                                             Folder() + "readonly.dds", Folder() + "system.dds"}));
    std::vector<std::string> below(lines.begin() + 4, lines.end());
    std::sort(below.begin(), below.end());
    EXPECT_EQ(below, (std::vector<std::string>{Folder() + "Hidden folder\\deep.DDS",
                                               Folder() + "x.dds\\inner.dds"}));
  }
}

}  // namespace
}  // namespace morvalin
