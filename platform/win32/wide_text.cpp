#include "platform/wide_text.h"

#include "platform/unicode_text.h"

namespace morvalin::win32 {

void WidenInto(std::string_view utf8, std::wstring& out) {
  out.clear();
  out.reserve(utf8.size());
  // Surrogates stand for lone ones of a name that is not well-formed.
  ForEachUtf16UnitOf(utf8, Surrogates::kCarried,
                     [&](char16_t unit) { out.push_back(static_cast<wchar_t>(unit)); });
}

std::wstring Widen(std::string_view utf8) {
  std::wstring out;
  WidenInto(utf8, out);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  // A lone surrogate keeps its own 3-byte form.
  return Utf8FromUtf16Units(
      utf16.size(), [&](size_t i) { return static_cast<char16_t>(utf16[i]); },
      Surrogates::kCarried);
}

}  // namespace morvalin::win32
