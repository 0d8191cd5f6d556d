/*
 * Converts between UTF-8 and the system's ANSI code page by way of UTF-16, and copies the text
 * unchanged when that code page is already UTF-8 or the text is empty. Each direction first asks
 * for the size with no buffer, then converts into a string of that size.
 */
#include "platform/code_page.h"

#include <windows.h>

#include <algorithm>

#include "platform/wide_text.h"
#include "platform/win32/api_length.h"

namespace morvalin {

bool CodePageIsUtf8() { return GetACP() == CP_UTF8; }

std::string EncodeToCodePage(std::string_view utf8) {
  if (CodePageIsUtf8() || utf8.empty()) return std::string(utf8);
  const std::wstring wide = win32::Widen(utf8);
  // The system's default conversion: best-fit substitutes where the code
  // page has them, its default character for the rest.
  const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), win32::ApiLength(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  // A size of 0 from a failed conversion gives an empty result, never a negative length.
  std::string out(static_cast<size_t>(std::max(size, 0)), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_ACP, 0, wide.data(), win32::ApiLength(wide.size()), out.data(), size,
                        nullptr, nullptr);
  }
  return out;
}

std::string EncodeListFileText(std::string_view text) { return EncodeToCodePage(text); }

std::string DecodeFromCodePage(std::string_view bytes) {
  if (CodePageIsUtf8() || bytes.empty()) return std::string(bytes);
  const int size =
      MultiByteToWideChar(CP_ACP, 0, bytes.data(), win32::ApiLength(bytes.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(size, 0)), L'\0');
  if (size > 0)
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), win32::ApiLength(bytes.size()), wide.data(), size);
  return win32::Narrow(wide);
}

// Code page 1252, for example, gives "windows-1252".
std::string CodePageName() { return "windows-" + std::to_string(GetACP()); }

}  // namespace morvalin
