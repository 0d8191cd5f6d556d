// The string list in memory: lookup, sorted insertion, sorting, copying and
// SortUnique, all under the one line comparison.
#include "store/string_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/collation.h"
#include "platform/errors.h"

namespace morvalin {
namespace {

using Lines = std::vector<std::string>;

TStringList ListOf(const Lines& lines) {
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

const std::string d1 = "0123456789abcdef0123456789abcdef";
const std::string d2 = "5d41402abc4b2a76b9719d911017c592";
const std::string d3 = "d41d8cd98f00b204e9800998ecf8427e";

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  return text;
}

TEST(IndexOf, MatchesIgnoringCaseAndGivesTheFirstEqualLine) {
  const TStringList list = ListOf({d1, Upper(d2), d3, d2});
  EXPECT_EQ(list.IndexOf(d2), 1);
  EXPECT_EQ(list.IndexOf(Upper(d3)), 2);
  EXPECT_EQ(list.IndexOf(d1), 0);
}

TEST(IndexOf, BlanksBelongToTheLine) {
  const TStringList list = ListOf({d1 + " ", " " + d2});
  EXPECT_EQ(list.IndexOf(d1), -1);
  EXPECT_EQ(list.IndexOf(d2), -1);
  EXPECT_EQ(list.IndexOf(d1 + " "), 0);
  EXPECT_EQ(TStringList().IndexOf(d1), -1);
}

TEST(Add, UnsortedListAppends) {
  TStringList list;
  EXPECT_EQ(list.Add("b"), 0);
  EXPECT_EQ(list.Add("a"), 1);
  EXPECT_EQ(list.Add("b"), 2);
  EXPECT_EQ(list.Lines(), (Lines{"b", "a", "b"}));
}

TEST(Add, SortedListWithDupIgnoreKeepsOrderAndRefusesEqualLines) {
  TStringList list;
  list.SetSorted(true);
  ASSERT_EQ(list.Duplicates(), TDuplicates::dupIgnore);
  EXPECT_EQ(list.Add("m"), 0);
  EXPECT_EQ(list.Add("c"), 0);
  EXPECT_EQ(list.Add("x"), 2);
  EXPECT_EQ(list.Add("f"), 1);
  EXPECT_EQ(list.Add("M"), 2);  // equal to "m", not added
  EXPECT_EQ(list.Add("C"), 0);
  EXPECT_EQ(list.Add("X"), 3);  // equal to the last line
  EXPECT_EQ(list.Lines(), (Lines{"c", "f", "m", "x"}));
}

TEST(Add, SortedListWithOtherDuplicateRules) {
  TStringList accepting;
  accepting.SetDuplicates(TDuplicates::dupAccept);
  accepting.SetSorted(true);
  accepting.Add("b");
  accepting.Add("a");
  EXPECT_EQ(accepting.Add("B"), 2);
  EXPECT_EQ(accepting.Lines(), (Lines{"a", "b", "B"}));
  // Switched to dupIgnore, an equal line is refused at the first of its group.
  accepting.SetDuplicates(TDuplicates::dupIgnore);
  EXPECT_EQ(accepting.Add("b"), 1);
  EXPECT_EQ(accepting.Count(), 3);

  TStringList refusing;
  refusing.SetDuplicates(TDuplicates::dupError);
  refusing.SetSorted(true);
  refusing.Add("a");
  EXPECT_THROW(refusing.Add("A"), Exception);
  EXPECT_EQ(refusing.Count(), 1);
}

TEST(Sort, PathsSortIgnoringCase) {
  TStringList list = ListOf({"/t/Banana.dds", "/t/cherry.dds", "/t/apple.dds", "/t/Apricot.dds"});
  list.Sort();
  EXPECT_EQ(list.Lines(),
            (Lines{"/t/apple.dds", "/t/Apricot.dds", "/t/Banana.dds", "/t/cherry.dds"}));
}

TEST(Sort, SeparatorAndPunctuationBeforeDigitsBeforeLetters) {
  TStringList list = ListOf({"/t/a", "/t/1", "/t/_", "/t/ ", "/t/.", "/t/Z", "/t/9"});
  list.Sort();
  const Lines& lines = list.Lines();
  const auto at = [&lines](const char* line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  for (const char* punctuation : {"/t/_", "/t/ ", "/t/."})
    EXPECT_LT(at(punctuation), at("/t/1")) << punctuation;
  EXPECT_LT(at("/t/1"), at("/t/9"));
  EXPECT_LT(at("/t/9"), at("/t/a"));
  EXPECT_LT(at("/t/a"), at("/t/Z"));
}

TEST(Sort, DigestsSortInCharacterOrder) {
  Lines digests;
  unsigned state = 12345;
  for (int i = 0; i < 500; ++i) {
    char digest[33];
    for (int k = 0; k < 32; ++k) {
      state = state * 1103515245U + 12345U;
      digest[k] = "0123456789abcdef"[(state >> 16) & 15];
    }
    digest[32] = '\0';
    digests.push_back(digest);
  }
  TStringList list = ListOf(digests);
  list.Sort();
  std::sort(digests.begin(), digests.end());
  EXPECT_EQ(list.Lines(), digests);
}

TEST(Sort, SortedFlagSortsOnceAndLaterSortsDoNothing) {
  TStringList list = ListOf({"c", "a", "b"});
  list.SetSorted(true);
  EXPECT_EQ(list.Lines(), (Lines{"a", "b", "c"}));
  EXPECT_THROW(list.Put(0, "z"), std::logic_error);
}

TEST(Put, ReplacesTheLine) {
  TStringList list = ListOf({"/t/a.dds", "/t/b.dds"});
  list.Put(1, d2);
  EXPECT_EQ(list.Lines(), (Lines{"/t/a.dds", d2}));
  EXPECT_THROW(list.Put(2, d1), std::out_of_range);
}

TEST(Assign, CopiesLinesAndSettingsWithoutResorting) {
  TStringList source = ListOf({"b", "a"});
  source.SetDuplicates(TDuplicates::dupAccept);
  TStringList target = ListOf({"old"});
  target.SetSorted(true);
  target.Assign(source);
  EXPECT_EQ(target.Lines(), (Lines{"b", "a"}));
  EXPECT_FALSE(target.Sorted());
  EXPECT_EQ(target.Duplicates(), TDuplicates::dupAccept);
}

TEST(SortUnique, KeepsOneOfEachInAscendingOrder) {
  TStringList list = ListOf({d2, d1, d2, d3});
  SortUnique(list);
  EXPECT_EQ(list.Lines(), (Lines{d1, d2, d3}));
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(list.Duplicates(), TDuplicates::dupIgnore);
}

TEST(SortUnique, LinesEqualApartFromCaseCountOnce) {
  TStringList list = ListOf({d3, Upper(d1), d1, Upper(d3), d2});
  SortUnique(list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(Upper(list[0]), Upper(d1));
  EXPECT_EQ(list[1], d2);
  EXPECT_EQ(Upper(list[2]), Upper(d3));
}

// Lines enough to be collated in many parts at once: paths and digests in
// both cases, repeats among them far apart, accented and ill-formed text.
Lines ManyMixedLines() {
  Lines lines;
  unsigned state = 2024;
  const auto next = [&state] { return (state = state * 1103515245U + 12345U) >> 16; };
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    switch (next() % 4) {
      case 0:
        for (int k = 0; k < 32; ++k) line += "0123456789abcdefABCDEF"[next() % 22];
        break;
      case 1:
        line = "/t/" + std::to_string(next() % 5000) + (next() % 2 ? "/Tex.dds" : "/tex.DDS");
        break;
      case 2:
        line = std::string("/t/\xc3\xa9t\xc3\xa9") + std::to_string(next() % 300);
        break;
      default:
        line = std::string("/t/\xff\xfe") + std::to_string(next() % 300);
        break;
    }
    lines.push_back(line);
  }
  // Some lines repeat exactly, and some apart from case.
  for (int i = 0; i < 2000; ++i) lines.push_back(lines[next() % lines.size()]);
  for (int i = 0; i < 2000; ++i) lines.push_back(Upper(lines[next() % lines.size()]));
  return lines;
}

// The lines in ascending order of the line comparison, equal ones in their
// first order; and of those, the first of each set of equal ones.
Lines Collated(const Lines& lines) {
  Lines sorted = lines;
  std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return CompareLines(a, b) < 0;
  });
  return sorted;
}
Lines FirstOfEqual(const Lines& sorted) {
  Lines unique;
  for (const std::string& line : sorted) {
    if (unique.empty() || CompareLines(unique.back(), line) != 0) unique.push_back(line);
  }
  return unique;
}

TEST(SortUnique, ManyLinesSortAndCollapseAsTheLineComparisonSays) {
  const Lines lines = ManyMixedLines();
  const Lines sorted = Collated(lines);
  const Lines unique = FirstOfEqual(sorted);
  ASSERT_LT(unique.size(), sorted.size());

  TStringList list = ListOf(lines);
  list.Sort();
  EXPECT_EQ(list.Lines(), sorted);

  TStringList collapsed = ListOf(lines);
  SortUnique(collapsed);
  EXPECT_EQ(collapsed.Lines(), unique);
  EXPECT_TRUE(collapsed.Sorted());
  EXPECT_EQ(collapsed.Duplicates(), TDuplicates::dupIgnore);
}

// A hash list's digests sort in their byte order in most locales, which
// SortUnique may take after checking each pair against the collation; a
// digest repeated in the other case, or a line of another kind, must still
// give the collated result.
TEST(SortUnique, ManyDigestsCollapseAsTheLineComparisonSays) {
  Lines digests;
  unsigned state = 77;
  for (int i = 0; i < 30000; ++i) {
    std::string digest;
    for (int k = 0; k < 32; ++k) {
      state = state * 1103515245U + 12345U;
      digest += "0123456789abcdef"[(state >> 16) & 15];
    }
    digests.push_back(digest);
  }
  for (int i = 0; i < 3000; ++i) digests.push_back(digests[(i * 7919) % 30000]);
  // Equal apart from case, next to each other in byte order or far apart.
  Lines withCaseNear = digests;
  withCaseNear.push_back("000000000000000000000000000000ab");
  withCaseNear.push_back("000000000000000000000000000000AB");
  Lines withCaseFar = digests;
  withCaseFar.push_back(Upper(digests[12345]));
  Lines withPath = digests;
  withPath.push_back("_/t/a.dds");
  for (const Lines* lines : {&digests, &withCaseNear, &withCaseFar, &withPath}) {
    TStringList list = ListOf(*lines);
    SortUnique(list);
    EXPECT_EQ(list.Lines(), FirstOfEqual(Collated(*lines)));
  }
}

TEST(SortUnique, EmptyListStaysEmpty) {
  TStringList list;
  SortUnique(list);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
}  // namespace morvalin
