#include "platform/system_error.h"

#include <unistd.h>

#include <cstring>
#include <vector>

namespace morvalin {

std::string SystemErrorText(int code) { return TrimErrorText(std::strerror(code)); }

std::string FullPathName(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute.front() != '/') {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
      if (errno != ERANGE) return path;
      buffer.resize(buffer.size() * 2);
    }
    absolute = std::string(buffer.data()) + "/" + path;
  }
  // Fold "//", "." and ".." lexically, as a full-path expansion does; links
  // are not resolved.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= absolute.size()) {
    size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    std::string part = absolute.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  std::string result;
  for (const auto& part : parts) {
    result.push_back('/');
    result.append(part);
  }
  if (result.empty()) result.push_back('/');
  // Keep a trailing separator the caller gave (a folder name).
  if (absolute.back() == '/' && result.back() != '/') result += '/';
  return result;
}

}  // namespace morvalin
