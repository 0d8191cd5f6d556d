#include "platform/program_folder.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide_text.h"

namespace morvalin {

std::string ExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExtractFolderWithSeparator(const std::string& path) {
  // A drive prefix ends in a colon: "C:name" has the folder "C:".
  const size_t last = path.find_last_of("\\:");
  std::string folder = last == std::string::npos ? std::string() : path.substr(0, last + 1);
  if (folder.empty() || folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder;
}

}  // namespace morvalin
