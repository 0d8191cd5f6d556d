#include "store/line_lookup.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "platform/collation.h"
#include "store/string_list.h"

namespace morvalin {
namespace {

TEST(LineLookup, AnswersAsTheLinearScanDoes) {
  TStringList lines;
  for (const char* line : {
           "900150983CD24FB0D6963F7D28E17F72",   // a digest in capitals
           "0cc175b9c0f1b6a831c399e269772661 ",  // trailing blank
           "f96b697d7cb7938d525a2f31aaf161d0",
           "abc",  // short hexadecimal line
           "not a digest",
           "",
           "d41d8cd9\u00ad8f00b204e9800998ecf8427e",  // soft hyphen: ignorable
           "C:\\Textures\\Stone.dds",
       }) {
    lines.Add(line);
  }
  const LineLookup lookup(lines);
  for (const char* query : {
           "900150983cd24fb0d6963f7d28e17f72",
           "900150983CD24FB0D6963F7D28E17F72",
           "0cc175b9c0f1b6a831c399e269772661",
           "0cc175b9c0f1b6a831c399e269772661 ",
           "F96B697D7CB7938D525A2F31AAF161D0",
           "ABC",
           "ab",
           "NOT A DIGEST",
           "",
           " ",
           "d41d8cd98f00b204e9800998ecf8427e",
           "c:\\textures\\stone.DDS",
           "c:\\textures",
           "00000000000000000000000000000000",
       }) {
    EXPECT_EQ(lookup.Contains(query), lines.IndexOf(query) >= 0) << '"' << query << '"';
  }
  // The cases above must include both answers to mean anything.
  EXPECT_TRUE(lookup.Contains("900150983cd24fb0d6963f7d28e17f72"));
  EXPECT_FALSE(lookup.Contains("0cc175b9c0f1b6a831c399e269772661"));
}

// Many digests, some a bit apart from each other and the one of all zeros,
// each found in either case and none that is not listed.
TEST(LineLookup, FindsEveryListedDigestAmongMany) {
  std::mt19937_64 random(21);
  auto hex = [](uint64_t high, uint64_t low) {
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(high),
                  static_cast<unsigned long long>(low));
    return std::string(text);
  };
  TStringList lines;
  std::vector<std::string> absent;
  for (uint64_t i = 0; i < 3000; ++i) {
    const uint64_t high = random();
    const uint64_t low = random();
    lines.Add(hex(high, low));
    absent.push_back(hex(high, low ^ 1));
    // Lines that differ only in their last digits.
    lines.Add(hex(0, i + 1));
    absent.push_back(hex(1, i + 1));
  }
  lines.Add(hex(0, 0));
  const LineLookup lookup(lines);
  for (const std::string& line : lines.Lines()) {
    ASSERT_TRUE(lookup.Contains(line)) << line;
    std::string upper = line;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(lookup.Contains(upper)) << upper;
  }
  for (const std::string& line : absent) ASSERT_FALSE(lookup.Contains(line)) << line;

  TStringList withoutZero;
  withoutZero.Add(hex(0, 1));
  EXPECT_FALSE(LineLookup(withoutZero).Contains(hex(0, 0)));
}

TEST(LineLookup, EmptyListContainsNothing) {
  TStringList lines;
  const LineLookup lookup(lines);
  EXPECT_FALSE(lookup.Contains(""));
  EXPECT_FALSE(lookup.Contains("d41d8cd98f00b204e9800998ecf8427e"));
}

// The collation locale comes from the environment on POSIX; on Windows it
// is the user's setting, which a test cannot change for one process.
#ifndef _WIN32

// Random hexadecimal text, rich in the pairs some locales collate as one
// letter (Danish and Norwegian aa, Welsh dd and ff), in lower, upper and
// mixed case.
std::string RandomHex(std::mt19937& random, size_t length) {
  static constexpr char kDigits[] = "aAaAdDdDfFfF0123456789bBcCeE";
  std::uniform_int_distribution<size_t> pick(0, sizeof kDigits - 2);
  std::string text;
  for (size_t i = 0; i < length; ++i) text += kDigits[pick(random)];
  return text;
}

std::string InCase(std::string text, int (*change)(int)) {
  for (char& c : text) c = static_cast<char>(change(static_cast<unsigned char>(c)));
  return text;
}

struct LocaleCase {
  const char* posixName;
  const char* collationName;
};

// Under `locale`, the lookup's answer against the linear scan's over lines
// and questions that differ only in case; exits with 0 when they all agree.
[[noreturn]] void CompareWithTheLinearScan(const LocaleCase& locale) {
  setenv("LC_ALL", locale.posixName, 1);
  if (CollationLocaleName() != locale.collationName) {
    std::cerr << "collation locale " << CollationLocaleName() << '\n';
    std::exit(2);
  }
  std::mt19937 random(1321);
  TStringList lines;
  std::vector<std::string> queries;
  for (int i = 0; i < 240; ++i) {
    const std::string line = RandomHex(random, i % 4 == 0 ? 4 : 32);
    lines.Add(i % 3 == 0 ? InCase(line, toupper) : i % 3 == 1 ? InCase(line, tolower) : line);
    queries.insert(queries.end(), {InCase(line, tolower), InCase(line, toupper), line});
    queries.push_back(RandomHex(random, line.size()));
  }
  lines.Add(
      "dd\xC2\xAD"
      "FF");  // an ignorable character between the pairs
  queries.insert(queries.end(), {"ddff", "DDFF", "dDfF"});
  const LineLookup lookup(lines);
  int mismatches = 0;
  int found = 0;
  for (const std::string& query : queries) {
    const bool expected = lines.IndexOf(query) >= 0;
    found += expected;
    if (lookup.Contains(query) != expected && ++mismatches <= 5) {
      std::cerr << '"' << query << "\" expected " << expected << '\n';
    }
  }
  std::cerr << mismatches << " mismatches in " << queries.size() << " questions\n";
  // Both answers must occur for the comparison to mean anything.
  std::exit(mismatches == 0 && found > 0 && found < static_cast<int>(queries.size()) ? 0 : 1);
}

// The locale is taken once per process, so each runs in a process of its own.
TEST(LineLookupDeathTest, AnswersAsTheLinearScanInEveryLocale) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const LocaleCase locales[] = {
      {"C.UTF-8", "root"},      {"de_DE.UTF-8", "de_DE"}, {"da_DK.UTF-8", "da_DK"},
      {"nb_NO.UTF-8", "nb_NO"}, {"cy_GB.UTF-8", "cy_GB"}, {"tr_TR.UTF-8", "tr_TR"},
  };
  for (const LocaleCase& locale : locales) {
    EXPECT_EXIT(CompareWithTheLinearScan(locale), ::testing::ExitedWithCode(0), "")
        << locale.posixName;
  }
}

#endif  // _WIN32

}  // namespace
}  // namespace morvalin
