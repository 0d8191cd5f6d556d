#include "cache/list_prefilter.h"

#include <algorithm>

namespace morvalin {

namespace {

// Hexadecimal of one case compares equal under the line comparison exactly
// when it is equal apart from case, in every locale; mixed case may not
// (a locale that joins "aa" into one letter joins "AA" too, not "aA").
bool IsOneCaseDigest(std::string_view line) {
  if (line.size() != 32) return false;
  bool lower = false;
  bool upper = false;
  for (const char c : line) {
    if (c >= 'a' && c <= 'f') {
      lower = true;
    } else if (c >= 'A' && c <= 'F') {
      upper = true;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return !(lower && upper);
}

}  // namespace

ListPrefilter::ListPrefilter(const HashList& lines, const FactsOf& factsOf) {
  lines.ForEachLine([&](int i, std::string_view line) {
    // An empty line equals no digest.
    if (line.empty()) return true;
    if (!IsOneCaseDigest(line)) {
      whyInactive_ = "line " + std::to_string(i + 1) + " of the hash list is not a digest";
      return false;
    }
    std::string digest(line);
    std::transform(digest.begin(), digest.end(), digest.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c + 32) : c; });
    const std::optional<ContentFacts> facts = factsOf(digest);
    if (!facts) {
      whyInactive_ =
          "the content of line " + std::to_string(i + 1) + " of the hash list is not known";
      return false;
    }
    sizes_.push_back(facts->size);
    sizesAndPrefixes_.emplace_back(facts->size, facts->prefix);
    return true;
  });
  if (!Active()) {
    sizes_.clear();
    sizesAndPrefixes_.clear();
    return;
  }
  std::sort(sizes_.begin(), sizes_.end());
  std::sort(sizesAndPrefixes_.begin(), sizesAndPrefixes_.end());
}

bool ListPrefilter::SizeMayMatch(uint64_t size) const {
  return !Active() || std::binary_search(sizes_.begin(), sizes_.end(), size);
}

bool ListPrefilter::PrefixMayMatch(uint64_t size, uint64_t prefix) const {
  return !Active() || std::binary_search(sizesAndPrefixes_.begin(), sizesAndPrefixes_.end(),
                                         std::make_pair(size, prefix));
}

}  // namespace morvalin
