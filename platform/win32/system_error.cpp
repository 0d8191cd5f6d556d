#include "platform/system_error.h"

#include <windows.h>

#include <utility>

#include "platform/wide_text.h"

namespace morvalin {

std::string SystemErrorText(int code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) text = win32::Narrow(std::wstring_view(buffer, length));
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = "System error " + std::to_string(static_cast<unsigned long>(code));
  return TrimErrorText(std::move(text));
}

// Not GetFullPathNameW: it reads "CON.dds" as the device and drops a
// folder's trailing full stop, naming another entry than the listing gave.
std::string FullPathName(const std::string& path) {
  return win32::Narrow(win32::FullPathAsListed(win32::Widen(path)));
}

}  // namespace morvalin
