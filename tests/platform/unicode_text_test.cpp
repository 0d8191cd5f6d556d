// UTF-8 decoding as strict UTF-8 and as WTF-8, the one decoder every layer
// uses: well-formed sequences of each length, and each way to be ill-formed;
// the conversions to and from UTF-16 built on it.
#include "platform/unicode_text.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace morvalin {
namespace {

std::vector<char32_t> CodePoints(std::string_view text, Surrogates surrogates) {
  std::vector<char32_t> points;
  for (size_t i = 0; i < text.size();) points.push_back(NextCodePoint(text, i, surrogates));
  return points;
}

// A sequence that is not well-formed counts as one U+FFFD for the longest
// start of it that could have begun a well-formed one, else for one byte.
TEST(UnicodeText, DecodesEachSequenceOrRefusesItsLongestValidStart) {
  constexpr char32_t X = kIllFormed;
  const struct {
    const char* bytes;
    std::vector<char32_t> strict;
    std::vector<char32_t> carried;  // where it differs from strict
  } cases[] = {
      {"a\x7F", {'a', 0x7F}, {}},
      {"\xC3\xA9", {0xE9}, {}},
      {"\xE2\x82\xAC", {0x20AC}, {}},
      {"\xF0\x9F\x98\x80", {0x1F600}, {}},
      {"\xF4\x8F\xBF\xBF", {0x10FFFF}, {}},
      {"\xC0\xAF", {X, X}, {}},                   // overlong '/'
      {"\xE0\x80\xAF", {X, X, X}, {}},            // overlong, three bytes
      {"\xF0\x80\x80\xAF", {X, X, X, X}, {}},     // overlong, four bytes
      {"\xF4\x90\x80\x80", {X, X, X, X}, {}},     // above U+10FFFF
      {"\xED\xA0\x80", {X, X, X}, {0xD800}},      // a lone surrogate
      {"\xE2\x82", {X}, {}},                      // cut off
      {"\xF0\x9F\x98(", {X, '('}, {}},            // cut off, four bytes
      {"\xE2\x82\xE2\x82\xAC", {X, 0x20AC}, {}},  // cut off, then whole
      {"\xE2(\xAC", {X, '(', X}, {}},             // no continuation byte
      {"\xFF\xFE", {X, X}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(CodePoints(c.bytes, Surrogates::kRefused), c.strict);
    EXPECT_EQ(CodePoints(c.bytes, Surrogates::kCarried), c.carried.empty() ? c.strict : c.carried);
    const bool wellFormed = std::find(c.strict.begin(), c.strict.end(), X) == c.strict.end();
    EXPECT_EQ(IsStrictUtf8(c.bytes), wellFormed);
  }
}

TEST(UnicodeText, EncodesWhatItDecodes) {
  for (const char32_t c :
       {char32_t{0}, char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800},
        char32_t{0xD800}, char32_t{0xFFFD}, char32_t{0x10000}, char32_t{0x10FFFF}}) {
    std::string bytes;
    AppendUtf8(bytes, c);
    size_t i = 0;
    EXPECT_EQ(NextCodePoint(bytes, i, Surrogates::kCarried), c)
        << std::hex << static_cast<uint32_t>(c);
    EXPECT_EQ(i, bytes.size());
  }
  std::vector<char16_t> units;
  ForEachUtf16Unit(0x1F600, [&](char16_t unit) { units.push_back(unit); });
  EXPECT_EQ(units, (std::vector<char16_t>{0xD83D, 0xDE00}));
  EXPECT_EQ(FromSurrogates(units[0], units[1]), char32_t{0x1F600});
}

TEST(UnicodeText, ConvertsToUtf16AndBack) {
  // U+00E9, U+20AC, U+1F600, then a cut-off sequence and a stray byte.
  const std::string text = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82\xFF";
  const std::u16string utf16 = Utf8ToUtf16(text, Surrogates::kRefused);
  EXPECT_EQ(utf16, (std::u16string{0xE9, 0x20AC, 0xD83D, 0xDE00, 0xFFFD, 0xFFFD}));
  EXPECT_EQ(Utf16ToUtf8(utf16, Surrogates::kRefused),
            "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");

  // A lone surrogate: replaced when refused, its own 3-byte form when carried,
  // and back to the very same unit.
  const std::u16string lone = {u'a', 0xD800, u'b'};
  EXPECT_EQ(Utf16ToUtf8(lone, Surrogates::kRefused),
            "a\xEF\xBF\xBD"
            "b");
  const std::string carried = Utf16ToUtf8(lone, Surrogates::kCarried);
  EXPECT_EQ(carried,
            "a\xED\xA0\x80"
            "b");
  EXPECT_EQ(Utf8ToUtf16(carried, Surrogates::kCarried), lone);
  EXPECT_EQ(Utf8ToUtf16(carried, Surrogates::kRefused),
            (std::u16string{u'a', 0xFFFD, 0xFFFD, 0xFFFD, u'b'}));
}

// Collation and the code page took their UTF-16 from ICU; they now take it
// from the decoder above and must see the very same units, ill-formed text
// included: bytes drawn from every class a lead or continuation byte falls
// in.
TEST(UnicodeText, GivesTheUtf16IcuGives) {
  const unsigned char pool[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED,
                                0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  std::mt19937 random(1321);
  for (int n = 0; n < 50000; ++n) {
    std::string text(random() % 7, '\0');
    for (char& c : text) c = static_cast<char>(pool[random() % sizeof pool]);
    std::u16string icu(text.size() + 1, u'\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(icu.data(), static_cast<int32_t>(icu.size()), &written, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    icu.resize(static_cast<size_t>(written));
    ASSERT_EQ(Utf8ToUtf16(text, Surrogates::kRefused), icu) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace morvalin
