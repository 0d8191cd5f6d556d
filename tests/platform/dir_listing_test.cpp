// The directory listing beneath the search: name matching and the attribute
// filter.
#include "platform/dir_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace morvalin {
namespace {

namespace fs = std::filesystem;

// Each row pairs a name and a mask with the expected answer. Matching ignores case, '?' takes
// exactly one character and '*' any run, including none. "*.*" matches a name with no dot, and an
// empty mask matches nothing.
TEST(MatchesMask, Table) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  };
  const Case cases[] = {
      {"a.dds", "*.dds", true},
      {"A.DDS", "*.dds", true},
      {"b.Dds", "*.DDS", true},
      {"c.dds.bak", "*.dds", false},
      {"dds", "*.dds", false},
      {".dds", "*.dds", true},
      {"a.dds.dds", "*.dds", true},
      {"noext", "*.*", true},
      {"a.b.c", "*.*", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"aXbXc", "a*b*c", true},
      {"aXbXcX", "a*b*c", false},
      {"name", "", false},
      {"", "*", true},
      {"any.name", "*", true},
      {"\xC3\xA9.dds", "*.dds", true},
      {"", "*.dds", false},
      {"adds", "*.dds", false},
      {"x.ddt", "*.dds", false},
      {"X.dDs", "*.DdS", true},
  };
  // A failing row's message quotes both strings, so the row can be found in the table.
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches)
        << '"' << c.name << "\" against \"" << c.mask << '"';
  }
}

// Collects every entry a search delivers, with its attribute bits. FindFirst and FindNext return 0
// while they found an entry, so the loop ends at the first nonzero result.
std::vector<std::pair<std::string, uint32_t>> ListAll(const std::string& folder,
                                                      const std::string& mask, uint32_t attrMask) {
  std::vector<std::pair<std::string, uint32_t>> entries;
  TDirectorySearch search;
  TSearchRec rec;
  for (int result = search.FindFirst(folder, mask, attrMask, rec); result == 0;
       result = search.FindNext(rec)) {
    entries.emplace_back(rec.Name, rec.Attr);
  }
  // Sorting takes the system's listing order out of the comparison.
  std::sort(entries.begin(), entries.end());
  return entries;
}

TEST(TDirectorySearch, AttributeFilter) {
  testing::TempDir dir;
  dir.WriteFile("plain.dds", "");
  dir.WriteFile(".hidden.dds", "");
  dir.MakeDir("sub.dds");
  const std::string folder = dir.Path() + "/";
  using Entries = std::vector<std::pair<std::string, uint32_t>>;

  // The file mask leaves out the folder sub.dds. A leading dot marks an entry hidden, which also
  // gives "." and ".." the hidden bit under the folder mask.
  EXPECT_EQ(ListAll(folder, "*.dds", kFilePassMask),
            (Entries{{".hidden.dds", faArchive | faHidden}, {"plain.dds", faArchive}}));
  EXPECT_EQ(ListAll(folder, "*.*", kFolderPassMask), (Entries{{".", faDirectory | faHidden},
                                                              {"..", faDirectory | faHidden},
                                                              {".hidden.dds", faArchive | faHidden},
                                                              {"plain.dds", faArchive},
                                                              {"sub.dds", faDirectory}}));
  // Without the hidden bit in the mask, hidden entries are skipped.
  EXPECT_EQ(ListAll(folder, "*.dds", kFilePassMask & ~faHidden),
            (Entries{{"plain.dds", faArchive}}));
}

TEST(TDirectorySearch, ErrorsAndClosing) {
  testing::TempDir dir;
  TDirectorySearch search;
  TSearchRec rec;
  // A missing folder reports the system's ENOENT, not just any nonzero result.
  EXPECT_EQ(search.FindFirst(dir / "missing/", "*", kFolderPassMask, rec), ENOENT);
  EXPECT_NE(search.FindFirst(dir.Path() + "/", "*.dds", kFilePassMask, rec), 0)
      << "nothing matches";
  dir.WriteFile("a.dds", "");
  ASSERT_EQ(search.FindFirst(dir.Path() + "/", "*.dds", kFilePassMask, rec), 0);
  EXPECT_EQ(rec.Name, "a.dds");
  // The one match was already delivered, so FindNext fails, and it keeps failing on a further
  // call. Close may be called twice in a row.
  EXPECT_NE(search.FindNext(rec), 0);
  EXPECT_NE(search.FindNext(rec), 0) << "after the end";
  search.Close();
  search.Close();
}

// A folder with more entries than one read of the system's listing holds:
// each is delivered once.
TEST(TDirectorySearch, ListsFoldersLargerThanOneRead) {
  testing::TempDir dir;
  std::vector<std::pair<std::string, uint32_t>> expected;
  // Each name is sixty 'n's, the index and ".dds", e.g. 68 characters for index 2999. With 3000
  // such names, the listing cannot come back in a single read.
  for (int i = 0; i < 3000; ++i) {
    const std::string name = std::string(60, 'n') + std::to_string(i) + ".dds";
    dir.WriteFile(name, "");
    // Plain files are expected with faArchive alone, as in the attribute test above.
    expected.emplace_back(name, faArchive);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListAll(dir.Path() + "/", "*.dds", kFilePassMask), expected);
}

// What is listed after OpenFolder is the folder it identified, even when
// another takes its name in between; a listing of another folder opens that.
TEST(TDirectorySearch, ListsTheFolderThatOpenFolderIdentified) {
  testing::TempDir dir;
  dir.WriteFile("a/old.dds", "");
  dir.WriteFile("b/b.dds", "");
  FileId before;
  // The folder's id is taken by path before anything moves, to compare with what OpenFolder
  // reports.
  ASSERT_EQ(GetFolderId(dir / "a/", before), 0);

  TDirectorySearch search;
  TSearchRec rec;
  FileId id;
  ASSERT_EQ(search.OpenFolder(dir / "a/", id), 0);
  EXPECT_EQ(id, before);
  // After the rename, the path "a/" names a new folder holding only new.dds. FindFirst on that
  // path still lists old.dds from the folder opened before.
  fs::rename(dir / "a", dir / "a-moved");
  dir.WriteFile("a/new.dds", "");
  ASSERT_EQ(search.FindFirst(dir / "a/", "*.dds", kFilePassMask, rec), 0);
  EXPECT_EQ(rec.Name, "old.dds");
  EXPECT_NE(search.FindNext(rec), 0);

  // A folder is open again, yet searching "b/" lists b's own file: a search of another path opens
  // that folder instead of reusing the open one.
  ASSERT_EQ(search.OpenFolder(dir / "a/", id), 0);
  ASSERT_EQ(search.FindFirst(dir / "b/", "*.dds", kFilePassMask, rec), 0);
  EXPECT_EQ(rec.Name, "b.dds");

  dir.WriteFile("file", "");
  // A missing path and a path through a regular file give the system's ENOENT and ENOTDIR.
  EXPECT_EQ(search.OpenFolder(dir / "missing/", id), ENOENT);
  EXPECT_EQ(search.OpenFolder(dir / "file/", id), ENOTDIR);
}

}  // namespace
}  // namespace morvalin
