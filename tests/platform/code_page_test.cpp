// The code page: bytes unchanged under a UTF-8 locale, conversion with
// substitutes under any other.
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/posix/code_page_converter.h"

namespace morvalin {
namespace {

using posix::CodePageConverter;

// Both directions return the input byte for byte, bytes that are not valid UTF-8 and the closing
// CR LF included.
TEST(CodePage, Utf8LocalePassesBytesThroughUnchanged) {
  ASSERT_TRUE(CodePageIsUtf8());  // tests run with LC_ALL=C.UTF-8
  EXPECT_EQ(CodePageName(), "UTF-8");
  const std::string notUtf8 = "/t/caf\xE9/\xFF\xFE\xC3.dds\r\n";
  EXPECT_EQ(EncodeToCodePage(notUtf8), notUtf8);
  EXPECT_EQ(DecodeFromCodePage(notUtf8), notUtf8);
}

// Each child sets LC_ALL before its first call and exits 0 only if the locale counts as UTF-8 and
// a single high byte passes Encode unchanged.
TEST(CodePageDeathTest, PlainCAndUnknownLocalesCountAsUtf8) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* locale : {"C", "POSIX", "xx_YY.ISO-8859-1"}) {
    EXPECT_EXIT(
        {
          setenv("LC_ALL", locale, 1);
          std::exit(CodePageIsUtf8() && EncodeToCodePage("\xE9") == "\xE9" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << locale;
  }
}

TEST(CodePageConverter, Latin1ConvertsBothWaysAndSubstitutes) {
  const CodePageConverter latin1("ISO-8859-1");
  ASSERT_FALSE(latin1.IsUtf8());
  EXPECT_EQ(latin1.Encode("caf\xC3\xA9\r\n"), "caf\xE9\r\n");
  EXPECT_EQ(latin1.Decode("caf\xE9\r\n"), "caf\xC3\xA9\r\n");
  EXPECT_EQ(latin1.Encode("\xE6\x97\xA5\xE6\x9C\xAC.dds"), "??.dds");  // 日本 has no Latin-1 form
  EXPECT_EQ(latin1.Encode("a\xFF"
                          "b"),
            "a?b");  // ill-formed input
  // Every byte value from 1 to 255 survives Decode then Encode unchanged.
  std::string everyByte;
  for (int byte = 1; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  EXPECT_EQ(latin1.Encode(latin1.Decode(everyByte)), everyByte);
}

// The three-byte UTF-8 sequence and the single byte 0x80 map into each other in both directions.
TEST(CodePageConverter, WindowsLatinHasTheEuroSign) {
  const CodePageConverter windows1252("windows-1252");
  EXPECT_EQ(windows1252.Encode("\xE2\x82\xAC 5"), "\x80 5");
  EXPECT_EQ(windows1252.Decode("\x80"), "\xE2\x82\xAC");
}

// A lead byte cut off at the end still decodes: the a stays first and more output follows it.
TEST(CodePageConverter, MultiByteSetDecodesAndNeverFails) {
  const CodePageConverter shiftJis("Shift_JIS");
  EXPECT_EQ(shiftJis.Decode("\x82\xA0"
                            "a"),
            "\xE3\x81\x82"
            "a");  // あa
  EXPECT_EQ(shiftJis.Encode("\xE3\x81\x82"), "\x82\xA0");
  const std::string cutOff = shiftJis.Decode("a\x82");
  EXPECT_EQ(cutOff.substr(0, 1), "a");
  EXPECT_GT(cutOff.size(), 1U);
}

// A charset name the converter cannot open leaves it reporting UTF-8 and passing bytes through.
TEST(CodePageConverter, UnknownSetKeepsBytes) {
  const CodePageConverter unknown("no-such-charset");
  EXPECT_TRUE(unknown.IsUtf8());
  EXPECT_EQ(unknown.Encode("\xE9"), "\xE9");
}

}  // namespace
}  // namespace morvalin
