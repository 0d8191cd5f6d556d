/*
 * Turns the bytes of a list file into UTF-8 text, that text into lines, and lines back into CR LF
 * text. DecodeListFileText picks a decoder from the leading mark and passes UTF-16 on to
 * Utf16ToUtf8. SplitLines collects what ForEachLineOf hands out, so the two split lines alike.
 */
#include "store/list_file_codec.h"

#include <algorithm>
#include <cstdint>

#include "platform/code_page.h"
#include "platform/unicode_text.h"

namespace morvalin {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigMark = "\xFE\xFF";

}  // namespace

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  // An odd last byte makes no whole unit and is left out: 5 bytes give 2 units.
  const size_t units = bytes.size() / 2;
  auto unitAt = [&](size_t index) -> char16_t {
    const auto first = static_cast<uint8_t>(bytes[2 * index]);
    const auto second = static_cast<uint8_t>(bytes[2 * index + 1]);
    return static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
  };
  return Utf8FromUtf16Units(units, unitAt, Surrogates::kRefused);
}

std::string DecodeListFileText(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) {
    bytes.remove_prefix(kUtf8Mark.size());
    // After the mark, one ill-formed sequence empties the whole result rather than being replaced.
    return IsStrictUtf8(bytes) ? std::string(bytes) : std::string();
  }
  if (bytes.starts_with(kUtf16LittleMark))
    return Utf16ToUtf8(bytes.substr(kUtf16LittleMark.size()), false);
  if (bytes.starts_with(kUtf16BigMark))
    return Utf16ToUtf8(bytes.substr(kUtf16BigMark.size()), true);
  return DecodeFromCodePage(bytes);
}

void ForEachLineOf(std::string_view text, const std::function<void(std::string_view)>& line) {
  // In UTF-8 a zero byte is always U+0000, never part of another character.
  text = text.substr(0, text.find('\0'));
  size_t pos = 0;
  // The loop ends once pos reaches the end, so "a\r\n" gives only "a", with no empty line after
  // it.
  while (pos < text.size()) {
    const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
    line(text.substr(pos, end - pos));
    pos = end;
    // A CR and the LF right after it form one break, but "a\n\rb" gives "a", "" and "b".
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  ForEachLineOf(text, [&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  size_t size = 0;
  // Two bytes per line for CR LF, so the text is allocated once.
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace morvalin
