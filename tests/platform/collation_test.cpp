// The line comparison: case ignored, the user's locale honoured, and keys
// that agree with the comparison on every input, ill-formed UTF-8 included.
#include "platform/collation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/user_locale.h"

namespace morvalin {
namespace {

// Reduces a comparison to -1, 0 or 1, as CompareLines and std::string::compare give only a sign to
// rely on.
int Sign(int value) { return (value > 0) - (value < 0); }

// Expected sign of CompareLines(a, b); each case is also checked with a and b swapped.
struct OrderCase {
  const char* a;
  const char* b;
  int sign;
};

// The cases fix the order: case is ignored, so a digest matches in either case; space, slash,
// period and underscore come before digits, digits before letters, and the empty text or a shorter
// prefix comes first.
TEST(CompareLines, OrdersAsTheRootLocaleIgnoringCase) {
  ASSERT_EQ(CollationLocaleName(), "root");  // tests run with LC_ALL=C.UTF-8
  const OrderCase cases[] = {
      {"abc", "ABC", 0},
      {"d41d8cd98f00b204e9800998ecf8427e", "D41D8CD98F00B204E9800998ECF8427E", 0},
      {"a", "B", -1},
      {"B", "a", 1},
      {"9", "a", -1},
      {"0", "1", -1},
      {"f", "0", 1},
      {"_", "0", -1},
      {" ", "0", -1},
      {"/", "0", -1},
      {".", "0", -1},
      {"e", "\xC3\xA9", -1},        // accents count: e < é
      {"\xC3\xA9", "f", -1},        // é < f
      {"\xC3\x89", "\xC3\xA9", 0},  // É = é
      {"", "a", -1},
      {"", "", 0},
      {"abc", "abc ", -1},
      {"a\xFF", "a\xEF\xBF\xBD", 0},  // an ill-formed byte is U+FFFD
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(Sign(CompareLines(c.a, c.b)), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(Sign(CompareLines(c.b, c.a)), -c.sign) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

// Key order must match line order for each of the 31 × 31 ordered pairs, so sorting by
// CollationKey gives what sorting by CompareLines gives; the texts mix case pairs, accents,
// multi-byte text, paths and byte sequences that are not valid UTF-8.
TEST(CollationKey, AgreesWithCompareLinesOnEveryPair) {
  const std::vector<std::string> texts = {"",
                                          "a",
                                          "A",
                                          "b",
                                          "B",
                                          "ab",
                                          "a b",
                                          "a-b",
                                          "a_b",
                                          "0",
                                          "9",
                                          "\xC3\xA9",
                                          "\xC3\x89",
                                          "e",
                                          "f",
                                          "\xE6\x97\xA5\xE6\x9C\xAC",
                                          "\xF0\x9F\x98\x80",
                                          "stra\xC3\x9F\x65",
                                          "strasse",
                                          "\xFF",
                                          "a\xFF",
                                          "a\xC3",
                                          "\xED\xA0\x80",
                                          "\xC0\xAF",
                                          "\xEF\xBF\xBD",
                                          "a\xEF\xBF\xBD",
                                          "\xF4\x90\x80\x80",
                                          "/t/Apple.dds",
                                          "/t/apple.dds",
                                          "/t/apple-1.dds",
                                          "/t/apple 1.dds"};
  // Keys are built once and then compared as plain bytes; lines that compare equal, such as two
  // case forms, must give equal keys.
  std::vector<std::string> keys;
  keys.reserve(texts.size());
  for (const std::string& text : texts) keys.push_back(CollationKey(text));
  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t j = 0; j < texts.size(); ++j) {
      EXPECT_EQ(Sign(keys[i].compare(keys[j])), Sign(CompareLines(texts[i], texts[j])))
          << "\"" << texts[i] << "\" vs \"" << texts[j] << '"';
    }
  }
}

TEST(CompareLines, GivesTheSameAnswersOnManyThreads) {
  const std::vector<std::string> texts = {"Zeta",  "alpha", "\xC3\xA9t\xC3\xA9", "Beta", "a\xFF",
                                          "gamma", "ALPHA"};
  std::vector<int> expected;
  std::vector<std::string> expectedKeys;
  for (const std::string& a : texts) {
    expectedKeys.push_back(CollationKey(a));
    for (const std::string& b : texts) expected.push_back(Sign(CompareLines(a, b)));
  }
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < mismatches.size(); ++t) {
    // t is captured by value, so each thread adds only to its own slot of mismatches and needs no
    // lock; texts and the expected vectors are only read.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        size_t n = 0;
        for (size_t i = 0; i < texts.size(); ++i) {
          if (CollationKey(texts[i]) != expectedKeys[i]) ++mismatches[t];
          for (const std::string& b : texts) {
            if (Sign(CompareLines(texts[i], b)) != expected[n++]) ++mismatches[t];
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Per round a thread checks 7 keys and 49 comparisons, 11,200 checks over 200 rounds; every slot
  // must stay 0.
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// The locale is taken once per process, so a locale of its own needs a
// process of its own.
TEST(CompareLinesDeathTest, FollowsTheUsersCollationLocale) {
  // The threadsafe style runs the child as a fresh run of the test binary, so it sets LC_ALL
  // before the locale is taken.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("LC_ALL", "sv_SE.UTF-8", 1);
        // Swedish puts ö after z; the root locale puts it with o.
        const bool swedish = CollationLocaleName() == "sv_SE" &&
                             CompareLines("\xC3\xB6", "z") > 0 &&
                             CompareLines("\xC3\x96", "\xC3\xB6") == 0;
        std::exit(swedish ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Each call unsets LC_ALL, LC_COLLATE and LANG, then sets only those given: LC_COLLATE beats LANG,
// LC_ALL beats LC_COLLATE, an empty LC_ALL is passed over, and none set gives C.
TEST(UserLocale, ReadsTheVariablesInTheirOrderOfPrecedence) {
  struct Variable {
    const char* name;
    const char* value;
  };
  const auto withVariables = [](std::initializer_list<Variable> variables) {
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) unsetenv(name);
    for (const Variable& v : variables) setenv(v.name, v.value, 1);
    return posix::UserLocaleName(LC_COLLATE);
  };
  // LC_ALL is saved as text and put back by the last call; one that was unset comes back empty,
  // which the third case shows is passed over.
  const char* saved = std::getenv("LC_ALL");
  const std::string savedAll = saved != nullptr ? saved : "";
  EXPECT_EQ(withVariables({{"LANG", "de_DE.UTF-8"}, {"LC_COLLATE", "sv_SE.UTF-8"}}), "sv_SE.UTF-8");
  EXPECT_EQ(withVariables({{"LC_ALL", "fr_FR.UTF-8"}, {"LC_COLLATE", "sv_SE.UTF-8"}}),
            "fr_FR.UTF-8");
  EXPECT_EQ(withVariables({{"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}}), "de_DE.UTF-8");
  EXPECT_EQ(withVariables({}), "C");
  withVariables({{"LC_ALL", savedAll.c_str()}});
}

// The codeset after the period and the modifier after @ are dropped, leaving language and region;
// the portable C and POSIX names, with or without a UTF-8 codeset, give an empty id.
TEST(UserLocale, PosixNamesBecomeIcuIds) {
  EXPECT_EQ(posix::IcuLocaleId("de_DE.UTF-8@euro"), "de_DE");
  EXPECT_EQ(posix::IcuLocaleId("sv_SE"), "sv_SE");
  EXPECT_EQ(posix::IcuLocaleId("en_US.ISO-8859-1"), "en_US");
  for (const char* portable : {"C", "POSIX", "C.UTF-8", "C.utf8"})
    EXPECT_EQ(posix::IcuLocaleId(portable), "") << portable;
}

}  // namespace
}  // namespace morvalin
