// UTF-8 decoding as strict UTF-8 and as WTF-8, the one decoder every layer
// uses: well-formed sequences of each length, and each way to be ill-formed.
#include "platform/unicode_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace morvalin {
namespace {

std::vector<char32_t> CodePoints(std::string_view text, Surrogates surrogates) {
  std::vector<char32_t> points;
  for (size_t i = 0; i < text.size();) points.push_back(NextCodePoint(text, i, surrogates));
  return points;
}

TEST(UnicodeText, DecodesEachSequenceOrRefusesItByOneByte) {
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
      {"\xC0\xAF", {X, X}, {}},                // overlong '/'
      {"\xE0\x80\xAF", {X, X, X}, {}},         // overlong, three bytes
      {"\xF0\x80\x80\xAF", {X, X, X, X}, {}},  // overlong, four bytes
      {"\xF4\x90\x80\x80", {X, X, X, X}, {}},  // above U+10FFFF
      {"\xED\xA0\x80", {X, X, X}, {0xD800}},   // a lone surrogate
      {"\xE2\x82", {X, X}, {}},                // cut off
      {"\xE2(\xAC", {X, '(', X}, {}},          // no continuation byte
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

}  // namespace
}  // namespace morvalin
