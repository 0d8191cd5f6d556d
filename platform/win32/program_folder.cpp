/*
 * The running program's path as narrow text, or empty when the system cannot tell it.
 */
#include "platform/program_folder.h"

#include <windows.h>

#include <vector>

#include "platform/wide_text.h"

namespace morvalin {

std::string ExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), length));
    // A length that fills the buffer means the name was cut short, so the size doubles and the
    // call repeats.
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace morvalin
