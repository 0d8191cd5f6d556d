// Reading and writing list files: encodings, line breaks, whole-file
// replacement and the errors that reach the caller.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "store/string_list.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;
using Lines = std::vector<std::string>;

// One row of the parameterized load test: a name used both by PrintTo and as the gtest case name,
// the raw bytes written to the file, and the lines the list must hold after loading them.
struct LoadCase {
  const char* name;
  std::string bytes;
  // Expected lines after decoding; an empty vector means the whole file yields no lines, as when a
  // UTF-8 mark is followed by an ill-formed sequence anywhere in the text.
  Lines lines;
};

// gtest calls this to print a parameter in failure output; printing only the name keeps raw bytes
// such as NUL, 0xFF or a lone CR out of the report.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadFromFileTest : public ::testing::TestWithParam<LoadCase> {};

// Each run writes its bytes into a fresh temporary folder, so cases never see each other's files.
TEST_P(LoadFromFileTest, ReadsTheLinesOfTheFile) {
  TempDir dir;
  TStringList list;
  list.LoadFromFile(dir.WriteFile("list.txt", GetParam().bytes));
  EXPECT_EQ(list.Lines(), GetParam().lines);
}

using namespace std::string_literals;

// The bytes after a mark and how they split; "A", "B" stand for any lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFromFileTest,
    ::testing::Values(
        LoadCase{"EmptyFile", "", {}}, LoadCase{"LastLineWithoutBreak", "A\r\nB", {"A", "B"}},
        LoadCase{"FinalBreakAddsNoLine", "A\r\nB\r\n", {"A", "B"}},
        LoadCase{"DoubleFinalBreakAddsOneEmptyLine", "A\r\nB\r\n\r\n", {"A", "B", ""}},
        LoadCase{"LoneBreakIsOneEmptyLine", "\r\n", {""}},
        LoadCase{"LoneCrEndsLine", "A\rB\r", {"A", "B"}},
        LoadCase{"LoneLfEndsLine", "A\nB\n", {"A", "B"}},
        LoadCase{"LfCrPutsEmptyLineBetween", "A\n\rB", {"A", "", "B"}},
        LoadCase{"CrCrIsTwoBreaks", "A\r\rB", {"A", "", "B"}},
        LoadCase{"SpacesBelongToTheLine", " A \r\n\tB\r\n", {" A ", "\tB"}},
        LoadCase{"NulEndsCodePageText", "A\r\nB\0C\r\nD"s, {"A", "B"}},
        LoadCase{"Utf8WithoutMarkReadAsCodePage", "caf\xC3\xA9\r\n", {"caf\xC3\xA9"}},
        LoadCase{"CodePageKeepsBytesThatAreNotUtf8", "caf\xE9\r\n\xFF", {"caf\xE9", "\xFF"}},
        LoadCase{"Utf8MarkIsSkipped",
                 "\xEF\xBB\xBF"
                 "A\r\nB",
                 {"A", "B"}},
        LoadCase{"Utf8MarkAlone", "\xEF\xBB\xBF", {}},
        LoadCase{"Utf8MarkWithNul",
                 "\xEF\xBB\xBF"
                 "A\r\nB\0C"s,
                 {"A", "B"}},
        LoadCase{"Utf8MarkWithBadByteEmptiesAll",
                 "\xEF\xBB\xBF"
                 "A\r\nB\xFF\r\nC",
                 {}},
        LoadCase{"Utf8MarkWithCutOffSequence",
                 "\xEF\xBB\xBF"
                 "A\xC3",
                 {}},
        LoadCase{"Utf8MarkWithOverlongForm",
                 "\xEF\xBB\xBF"
                 "\xC0\xAF",
                 {}},
        LoadCase{"Utf8MarkWithSurrogate",
                 "\xEF\xBB\xBF"
                 "\xED\xA0\x80",
                 {}},
        LoadCase{"Utf8MarkWithValueAbove10FFFF",
                 "\xEF\xBB\xBF"
                 "\xF4\x90\x80\x80",
                 {}},
        LoadCase{"Utf8MarkWithBadByteAfterNul",
                 "\xEF\xBB\xBF"
                 "A\0\xFF"s,
                 {}},
        LoadCase{"Utf8MarkWithFourByteCharacter",
                 "\xEF\xBB\xBF"
                 "\xF0\x9F\x98\x80",
                 {"\xF0\x9F\x98\x80"}},
        LoadCase{"Utf16LittleEndian",
                 "\xFF\xFE"
                 "A\0\r\0\n\0\xE9\0"s,
                 {"A", "\xC3\xA9"}},
        LoadCase{"Utf16LittleEndianOddByteDropped",
                 "\xFF\xFE"
                 "A\0\n\0B"s,
                 {"A"}},
        LoadCase{"Utf16BigEndian",
                 "\xFE\xFF"
                 "\0A\0\n\x04\x1F"s,
                 {"A", "\xD0\x9F"}},
        LoadCase{"Utf16MarkAlone", "\xFE\xFF", {}},
        LoadCase{"Utf16SurrogatePair",
                 "\xFF\xFE"
                 "\x3D\xD8\x00\xDE"s,
                 {"\xF0\x9F\x98\x80"}},
        LoadCase{"Utf16LoneSurrogates",
                 "\xFF\xFE"
                 "\x00\xD8"
                 "A\0"
                 "\x00\xDC"s,
                 {"\xEF\xBF\xBD"
                  "A"
                  "\xEF\xBF\xBD"}},
        LoadCase{"Utf16NulEndsText",
                 "\xFF\xFE"
                 "A\0\0\0B\0"s,
                 {"A"}}),
    [](const ::testing::TestParamInfo<LoadCase>& param) { return std::string(param.param.name); });

TEST(LoadFromFile, MissingFileRaisesOpenErrorAndKeepsTheList) {
  TempDir dir;
  TStringList list;
  list.Add("kept");
  // The list already holds "kept" so that the check after the catch can show a failed open leaves
  // earlier contents untouched.
  try {
    list.LoadFromFile(dir / "missing.db");
    FAIL() << "no exception";
  } catch (const EFOpenError& error) {
    // The message quotes the full path, then adds the system's text for the missing-file error
    // after a full stop.
    EXPECT_EQ(std::string(error.what()),
              "Cannot open file \"" + dir / "missing.db" + "\". No such file or directory");
  }
  EXPECT_EQ(list.Lines(), Lines{"kept"});
}

TEST(SaveToFile, HashListIs34BytesPerDigestAndReadsBack) {
  TempDir dir;
  TStringList list;
  // Fifty digests are enough to check the size arithmetic and the first and last lines without
  // making the file large.
  const unsigned digests = 50;
  for (unsigned i = 0; i < digests; ++i) {
    char digest[33];
    // Four %08x fields give exactly 32 lowercase hexadecimal digits; for i = 0 the line is
    // "0000000000000000ffffffff00000000", since ~0 prints as ffffffff.
    std::snprintf(digest, sizeof digest, "%08x%08x%08x%08x", i * 2654435761U, i, ~i, i * 40503U);
    list.Add(digest);
  }
  const std::string path = dir / "HashList.db";
  list.SaveToFile(path);

  const std::string bytes = ReadWholeFile(path);
  // Each line is 32 digits plus CR LF, so 50 lines give 1700 bytes; any mark, missing break or
  // extra final break would change the count.
  EXPECT_EQ(bytes.size(), 34U * digests);
  EXPECT_EQ(bytes.substr(0, 34), list[0] + "\r\n");
  // Checking the last line as well as the first shows that every line, the last included, ends
  // with CR LF.
  EXPECT_TRUE(bytes.ends_with(list[static_cast<int>(digests) - 1] + "\r\n"));
  TStringList readBack;
  readBack.LoadFromFile(path);
  EXPECT_EQ(readBack.Lines(), list.Lines());
}

// Saving an empty list must cut an existing file down to zero bytes rather than leave its old
// content.
TEST(SaveToFile, EmptyListGivesEmptyFile) {
  TempDir dir;
  const std::string path = dir.WriteFile("DeleteTextures.txt", "old content\r\n");
  TStringList().SaveToFile(path);
  EXPECT_EQ(ReadWholeFile(path), "");
}

TEST(SaveToFile, ShorterListLeavesNothingOfTheOldTail) {
  TempDir dir;
  // The old file is 10002 bytes and the new content only 7, so any byte of the old tail left
  // behind would show up in the comparison.
  const std::string path = dir.WriteFile("HashList.db", std::string(10000, 'x') + "\r\n");
  TStringList list;
  list.Add("short");
  list.SaveToFile(path);
  EXPECT_EQ(ReadWholeFile(path), "short\r\n");
}

TEST(SaveToFile, NameThatIsNotUtf8IsWrittenByteForByte) {
  TempDir dir;
  // The name holds bytes that are not valid UTF-8; reading the file back unchanged shows that both
  // the save and the load pass such bytes through as they are.
  const std::string name = dir.Path() + "/caf\xE9/\xFF\xFEtexture.dds";
  TStringList list;
  list.Add(name);
  const std::string path = dir / "DeleteTextures.txt";
  list.SaveToFile(path);
  EXPECT_EQ(ReadWholeFile(path), name + "\r\n");
  TStringList readBack;
  readBack.LoadFromFile(path);
  EXPECT_EQ(readBack.Lines(), Lines{name});
}

TEST(SaveToFile, MissingFolderRaisesCreateError) {
  TempDir dir;
  TStringList list;
  list.Add("line");
  // Because the folder does not exist, creating the file fails, and the error comes as
  // EFCreateError rather than a write error.
  const std::string path = dir / "no-such-folder/HashList.db";
  try {
    list.SaveToFile(path);
    FAIL() << "no exception";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot create file \"" + path + "\". No such file or directory");
  }
}

}  // namespace
}  // namespace morvalin
