// Line comparison through CompareStringW, the ANSI code page of the system,
// and the program folder and full paths of Windows.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/program_folder.h"
#include "platform/system_error.h"
#include "store/string_list.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

// Reduces a comparison to -1, 0 or 1, because only the sign of CompareLines and of
// std::string::compare has meaning.
int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

TEST(Win32Collation, CompareStringWIgnoresCase) {
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"ABC", "abc", 0},
      {"0CC175B9C0F1B6A831C399E269772661", "0cc175b9c0f1b6a831c399e269772661", 0},
      {"a.dds", "B.dds", -1},  // 'B' has the smaller code but sorts later
      {"9", "a", -1},
      {"C:\\t\\_", "C:\\t\\1", -1},
      {"\xC3\xA9", "\xC3\x89", 0},  // é and É
      {"e", "\xC3\xA9", -1},        // accents still count
      {"abc", "abd", -1},
  };
  // Each case is also checked with its arguments swapped, where the sign must flip, so an order
  // that treats the two sides unequally is caught.
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(CompareLines(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(CompareLines(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
}

// Sorting by CollationKey must give the same order as CompareLines, so a plain byte compare of two
// keys must give the same sign as comparing the lines themselves.
TEST(Win32Collation, KeysAgreeWithCompareLinesOnEveryPair) {
  const std::vector<std::string> lines = {"",
                                          "a",
                                          "A",
                                          "b",
                                          "ab",
                                          "a-b",
                                          "a b",
                                          "10",
                                          "9",
                                          "_",
                                          "C:\\x\\y.dds",
                                          "C:\\X\\Y.DDS",
                                          "\xC3\xA9",
                                          "\xC3\x89",
                                          "e",
                                          "\xCE\xA9.dds",
                                          "\xED\xA0\x80"};
  // Every ordered pair is checked, each line against itself included: 17 lines give 289 pairs.
  for (const std::string& a : lines) {
    for (const std::string& b : lines) {
      const int keyOrder = Sign(CollationKey(a).compare(CollationKey(b)));
      EXPECT_EQ(keyOrder, Sign(CompareLines(a, b))) << '"' << a << "\" vs \"" << b << '"';
    }
  }
}

TEST(Win32CodePage, ReportWritesCharactersOutsideTheCodePageAsItsSubstitutes) {
  // Needs an ANSI code page that is not UTF-8; under UTF-8 every character fits and no substitute
  // would appear.
  ASSERT_FALSE(CodePageIsUtf8()) << CodePageName();
  testing::TempDir dir;
  // "café Ж.dds" and "€": é and € are in the Western code pages, the
  // Cyrillic letter is not.
  const std::string line = "C:\\t\\caf\xC3\xA9 \xD0\x96.dds";
  const std::wstring wide = L"C:\\t\\caf\u00E9 \u0416.dds";
  char expected[64] = {};
  BOOL usedDefault = FALSE;
  // The expected bytes come from the system's own conversion with its default character.
  // usedDefault confirms that the Cyrillic letter was substituted, so the test holds for any code
  // page that lacks it.
  const int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()),
                                       expected, sizeof expected, nullptr, &usedDefault);
  ASSERT_GT(size, 0);
  EXPECT_TRUE(usedDefault) << "the code page holds the letter after all: " << CodePageName();

  // The report is expected to be written in the ANSI code page with CRLF after every line. The
  // bytes for "€" come from EncodeToCodePage instead of the system conversion.
  TStringList report;
  report.Add(line);
  report.Add("\xE2\x82\xAC");
  report.SaveToFile(dir / "DeleteTextures.txt");
  const std::string bytes = testing::ReadWholeFile(dir / "DeleteTextures.txt");
  EXPECT_EQ(bytes, std::string(expected, static_cast<size_t>(size)) + "\r\n" +
                       EncodeToCodePage("\xE2\x82\xAC") + "\r\n");
  // On this code page the exact bytes are pinned as well: é takes one byte and the Cyrillic letter
  // becomes '?'.
  if (GetACP() == 1252) {
    EXPECT_EQ(bytes, "C:\\t\\caf\xE9 ?.dds\r\n\x80\r\n");
  }
  // A character that the code page holds must survive the round trip back to the same UTF-8.
  EXPECT_EQ(DecodeFromCodePage(EncodeToCodePage("caf\xC3\xA9")), "caf\xC3\xA9");
}

TEST(Win32ProgramFolder, FolderEndsInOneBackslash) {
  EXPECT_EQ(kPathSeparator, '\\');
  EXPECT_EQ(ExtractFolderWithSeparator("C:\\Tools\\Morvalin.exe"), "C:\\Tools\\");
  EXPECT_EQ(ExtractFolderWithSeparator("D:\\Morvalin.exe"), "D:\\");
  // A drive-relative name with no backslash is still expected to yield the drive followed by one
  // backslash.
  EXPECT_EQ(ExtractFolderWithSeparator("D:Morvalin.exe"), "D:\\");
  const std::string exe = ExecutablePath();
  EXPECT_EQ(exe.substr(exe.size() - 4), ".exe");
  // The folder plus the name after the last backslash must rebuild the exact path, so the folder
  // ends in exactly one backslash.
  EXPECT_EQ(ExtractFolderWithSeparator(exe) + exe.substr(exe.rfind('\\') + 1), exe);
}

TEST(Win32FullPathName, MakesPathsAbsoluteAndFoldsDotsWithoutALengthLimit) {
  EXPECT_EQ(FullPathName("C:\\a\\.\\b\\..\\c.txt"), "C:\\a\\c.txt");
  EXPECT_EQ(FullPathName("C:/a/b.txt"), "C:\\a\\b.txt");
  const std::string relative = FullPathName("x.txt");
  // A relative name resolves against the current directory, so only the drive form is checked: a
  // letter, then ":\".
  EXPECT_EQ(relative.substr(1, 2), ":\\");
  const std::string longName = "C:\\" + std::string(300, 'n') + "\\f.dds";
  // The 300-character folder name is longer than MAX_PATH, yet the path must come back unchanged.
  EXPECT_EQ(FullPathName(longName), longName) << "no length limit";
}

}  // namespace
}  // namespace morvalin
