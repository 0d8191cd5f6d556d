#include "platform/win32/wide_text.h"

#include "platform/unicode_text.h"

namespace morvalin::win32 {

void WidenInto(std::string_view utf8, std::wstring& out) {
  out.clear();
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    // Surrogates stand for lone ones of a name that is not well-formed.
    const char32_t c = NextCodePoint(utf8, i, Surrogates::kCarried);
    ForEachUtf16Unit(c == kIllFormed ? kReplacementCharacter : c,
                     [&](char16_t unit) { out.push_back(static_cast<wchar_t>(unit)); });
  }
}

std::wstring Widen(std::string_view utf8) {
  std::wstring out;
  WidenInto(utf8, out);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = static_cast<char16_t>(utf16[i]);
    if (IsHighSurrogate(c) && i + 1 < utf16.size() &&
        IsLowSurrogate(static_cast<char16_t>(utf16[i + 1]))) {
      c = FromSurrogates(c, static_cast<char16_t>(utf16[i + 1]));
      ++i;
    }
    AppendUtf8(out, c);  // a lone surrogate keeps its own 3-byte form
  }
  return out;
}

}  // namespace morvalin::win32
