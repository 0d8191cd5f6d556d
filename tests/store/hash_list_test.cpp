#include "store/hash_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "platform/collation.h"
#include "store/sorted_digests.h"
#include "store/string_list.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::TempDir;

std::string Hex(uint64_t high, uint64_t low) {
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(high),
                static_cast<unsigned long long>(low));
  return text;
}

std::string InCase(std::string text, int (*change)(int)) {
  for (char& c : text) c = static_cast<char>(change(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> LinesOf(const HashList& list) {
  std::vector<std::string> lines;
  list.ForEachLine([&lines](int index, std::string_view line) {
    EXPECT_EQ(index, static_cast<int>(lines.size()));
    lines.emplace_back(line);
    return true;
  });
  return lines;
}

// Loads `bytes` as a hash list and as a string list; the two must hold the
// same lines and answer every question alike, every line's text in its
// own and in either case among them unless `linesAsked` is off. Returns how
// many questions found a line, so that a caller can tell both answers
// occurred.
int ExpectSameAsStringList(const std::string& bytes, std::vector<std::string> queries,
                           bool linesAsked = true) {
  TempDir dir;
  const std::string path = dir.WriteFile("HashList.db", bytes);
  TStringList lines;
  lines.LoadFromFile(path);
  HashList list;
  list.LoadFromFile(path);
  EXPECT_EQ(list.Count(), lines.Count());
  EXPECT_EQ(LinesOf(list), lines.Lines());
  for (const std::string& line : linesAsked ? lines.Lines() : std::vector<std::string>()) {
    queries.insert(queries.end(), {line, InCase(line, toupper), InCase(line, tolower)});
  }
  int found = 0;
  for (const std::string& query : queries) {
    const bool expected = lines.IndexOf(query) >= 0;
    found += expected;
    EXPECT_EQ(list.Contains(query), expected) << '"' << query << '"';
  }
  return found;
}

const std::string kA = "900150983cd24fb0d6963f7d28e17f72";
const std::string kB = "0cc175b9c0f1b6a831c399e269772661";
const std::string kC = "d41d8cd98f00b204e9800998ecf8427e";

// The file forms a list may take, digests among other lines.
TEST(HashList, ReadsAndAnswersAsTheStringList) {
  struct Row {
    const char* what;
    std::string bytes;
  };
  const Row rows[] = {
      {"canonical", kB + "\r\n" + kA + "\r\n" + kC + "\r\n"},
      {"empty file", ""},
      {"unsorted, repeated", kC + "\r\n" + kA + "\r\n" + kC + "\r\n"},
      {"no break after the last line", kA + "\r\n" + kB},
      {"lone LF and lone CR", kA + "\n" + kB + "\r" + kC},
      {"LF CR puts an empty line between", kA + "\n\r" + kB + "\r\n\r\n"},
      {"upper case, mixed case, trailing blank",
       InCase(kA, toupper) + "\r\n" + kB.substr(0, 31) + "A\r\n" + kC + " \r\n"},
      {"short and long hexadecimal", "abc\r\n" + kA + "0\r\n" + kB + "\r\n"},
      {"other text", "C:\\Textures\\Stone.dds\r\n" + kA + "\r\nnot a digest\r\n"},
      {"NUL ends the text", kA + "\r\n" + kB + std::string(1, '\0') + "\r\n" + kC + "\r\n"},
      {"NUL inside a digest", kA.substr(0, 10) + std::string(1, '\0') + kA.substr(11) + "\r\n"},
      {"UTF-8 mark", "\xEF\xBB\xBF" + kA + "\r\n" + kB + "\r\n"},
      {"UTF-8 mark, ill-formed", "\xEF\xBB\xBF" + kA + "\r\n\xC3(\r\n"},
      {"UTF-16 little-endian", std::string("\xFF\xFE"
                                           "a\0b\0\r\0\n\0",
                                           10)},
      {"a byte beyond ASCII after digests",
       kA + "\r\n" + kB + "\r\n" + "t\xC3\xA9xture\r\n" + kC + "\r\n"},
      {"soft hyphen in a digest", kC.substr(0, 8) + "\xC2\xAD" + kC.substr(8) + "\r\n" + kA},
  };
  const std::vector<std::string> queries = {
      kA, kB, kC, Hex(0, 0), "", " ", "abc", "ABC", "c:\\textures\\stone.DDS", kC + " "};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ExpectSameAsStringList(row.bytes, queries);
  }
}

// A list longer than one read of it, unsorted, with odd lines falling on
// the boundaries between the reads.
TEST(HashList, ReadsAListLongerThanOneRead) {
  std::mt19937_64 random(1321);
  std::string bytes;
  std::vector<std::string> queries;
  for (int i = 0; i < 300000; ++i) {
    const std::string digest = Hex(random(), random());
    bytes += digest;
    bytes += i % 9973 == 0 ? "\n" : "\r\n";
    if (i % 3001 == 0) {
      queries.insert(queries.end(), {digest, InCase(digest, toupper), Hex(random(), random())});
    }
    if (i % 30011 == 0) bytes += "not a digest\r\n" + InCase(digest, toupper) + "\r\n";
  }
  const int found = ExpectSameAsStringList(bytes, queries, false);
  EXPECT_GT(found, 0);
  EXPECT_LT(found, static_cast<int>(queries.size()));
}

// A new list is written as sorting its lines, dropping repeats and saving
// them writes it.
TEST(SortedDigests, WritesWhatSortUniqueAndSaveToFileWrite) {
  std::mt19937_64 random(77);
  for (const size_t count : {size_t{0}, size_t{1}, size_t{5000}}) {
    std::vector<HashList::Digest> digests;
    TStringList lines;
    for (size_t i = 0; i < count; ++i) {
      const HashList::Digest digest = {i % 7 == 0 ? 0 : random(), random() % 4000};
      digests.push_back(digest);
      if (i % 3 == 0) digests.push_back(digest);
    }
    for (const HashList::Digest& digest : digests) lines.Add(HashList::DigestText(digest));
    SortUnique(lines);
    TempDir dir;
    const SortedDigests sorted(digests);
    sorted.SaveToFile(dir / "new.db");
    lines.SaveToFile(dir / "old.db");
    EXPECT_EQ(sorted.Count(), lines.Count());
    EXPECT_EQ(testing::ReadWholeFile(dir / "new.db"), testing::ReadWholeFile(dir / "old.db"));
  }
}

TEST(HashList, DigestTextRoundTrips) {
  HashList::Digest digest;
  ASSERT_TRUE(HashList::ParseLowerDigest(kA, digest));
  EXPECT_EQ(HashList::DigestText(digest), kA);
  EXPECT_FALSE(HashList::ParseLowerDigest(InCase(kA, toupper), digest));
  EXPECT_FALSE(HashList::ParseLowerDigest(kA.substr(1), digest));
  EXPECT_FALSE(HashList::ParseLowerDigest(kA.substr(1) + "g", digest));
  // Every digit value at every place, and the bytes next to the digits'
  // ranges at every place.
  for (size_t at = 0; at < 32; ++at) {
    for (const char c : std::string("0123456789abcdef")) {
      std::string text(32, '0');
      text[at] = c;
      ASSERT_TRUE(HashList::ParseLowerDigest(text, digest)) << text;
      EXPECT_EQ(HashList::DigestText(digest), text);
    }
    for (const char c : std::string("/:`g@AFG \x80\xB0\xE1\0", 13)) {
      std::string text = kA;
      text[at] = c;
      EXPECT_FALSE(HashList::ParseLowerDigest(text, digest)) << at << ' ' << int{c};
    }
  }
}

// The collation locale comes from the environment on POSIX; on Windows it
// is the user's setting, which a test cannot change for one process.
#ifndef _WIN32

// Digests rich in the pairs some locales collate as one letter (Danish and
// Norwegian aa, Welsh dd and ff).
std::string RandomDigest(std::mt19937& random) {
  static constexpr char kDigits[] = "aaddff0123456789bce";
  std::uniform_int_distribution<size_t> pick(0, sizeof kDigits - 2);
  std::string text;
  for (size_t i = 0; i < 32; ++i) text += kDigits[pick(random)];
  return text;
}

// Under `locale`, a list of such digests with a few other lines answers as
// the string list does, and a new list is written as SortUnique orders it;
// exits with 0 when all agree.
[[noreturn]] void CompareInLocale(const char* posixName) {
  setenv("LC_ALL", posixName, 1);
  std::mt19937 random(33);
  std::string bytes;
  std::vector<std::string> queries;
  std::vector<HashList::Digest> digests;
  TStringList lines;
  for (int i = 0; i < 400; ++i) {
    const std::string digest = RandomDigest(random);
    bytes += (i % 50 == 0 ? InCase(digest, toupper) : digest) + "\r\n";
    queries.push_back(RandomDigest(random));
    std::string mixed = digest;
    mixed[static_cast<size_t>(i) % 32] = static_cast<char>(
        std::toupper(static_cast<unsigned char>(mixed[static_cast<size_t>(i) % 32])));
    queries.push_back(mixed);
    HashList::Digest value;
    if (!HashList::ParseLowerDigest(digest, value)) std::exit(3);
    digests.push_back(value);
    lines.Add(digest);
  }
  bytes +=
      "dd\xC2\xAD"
      "ff\r\n";
  queries.insert(queries.end(), {"ddff", "DDFF", "dDfF"});
  const int found = ExpectSameAsStringList(bytes, queries);
  SortUnique(lines);
  TempDir dir;
  SortedDigests(digests).SaveToFile(dir / "new.db");
  lines.SaveToFile(dir / "old.db");
  const bool sameFile =
      testing::ReadWholeFile(dir / "new.db") == testing::ReadWholeFile(dir / "old.db");
  std::cerr << CollationLocaleName() << ": " << found << " found, same file " << sameFile << '\n';
  std::exit(!::testing::Test::HasFailure() && sameFile && found > 0 ? 0 : 1);
}

// The locale is taken once per process, so each runs in a process of its own.
TEST(HashListDeathTest, AnswersAndWritesAsTheStringListInEveryLocale) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* locale :
       {"C.UTF-8", "de_DE.UTF-8", "da_DK.UTF-8", "nb_NO.UTF-8", "cy_GB.UTF-8", "tr_TR.UTF-8"}) {
    EXPECT_EXIT(CompareInLocale(locale), ::testing::ExitedWithCode(0), "") << locale;
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace morvalin
