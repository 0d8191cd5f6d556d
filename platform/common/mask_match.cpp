// Name matching and the attribute filter, the same on every platform.
#include "platform/dir_listing.h"

namespace morvalin {

namespace {

constexpr uint32_t kFilteredBits = faHidden | faSysFile | faDirectory;

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Plain wildcard match over mask[0, maskEnd); a '*' backtracks only to the
// latest star, so the cost stays linear in practice.
bool MatchesWildcards(std::string_view name, std::string_view mask, size_t maskEnd) {
  size_t n = 0;
  size_t m = 0;
  size_t starMask = std::string_view::npos;
  size_t starName = 0;
  while (n < name.size()) {
    if (m < maskEnd && mask[m] == '*') {
      starMask = m++;
      starName = n;
      continue;
    }
    if (m < maskEnd && (mask[m] == '?' || FoldAscii(mask[m]) == FoldAscii(name[n]))) {
      ++n;
      ++m;
      continue;
    }
    if (starMask == std::string_view::npos) return false;
    m = starMask + 1;
    n = ++starName;
  }
  while (m < maskEnd && mask[m] == '*') ++m;
  return m == maskEnd;
}

// One leading star and plain characters after it, if any: the search's own
// "*.dds", and "*" for every entry of a folder.
bool IsStarThenPlain(std::string_view mask) {
  return !mask.empty() && mask[0] == '*' && mask.find_first_of("*?", 1) == mask.npos;
}

bool EndsWithFolded(std::string_view name, std::string_view tail) {
  if (name.size() < tail.size()) return false;
  const std::string_view end = name.substr(name.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    if (FoldAscii(end[i]) != FoldAscii(tail[i])) return false;
  }
  return true;
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
  // Such a mask matches the names that end as it does, told without
  // backtracking: the search asks it of every name.
  if (IsStarThenPlain(mask)) return EndsWithFolded(name, mask.substr(1));
  if (MatchesWildcards(name, mask, mask.size())) return true;
  // As on the classic listing, a trailing ".*" also matches names without an
  // extension, so "*.*" selects every entry.
  const size_t size = mask.size();
  return size >= 2 && mask[size - 2] == '.' && mask[size - 1] == '*' &&
         MatchesWildcards(name, mask, size - 2);
}

bool PassesAttributeFilter(uint32_t attr, uint32_t attrMask) {
  return (attr & kFilteredBits & ~attrMask) == 0;
}

}  // namespace morvalin
