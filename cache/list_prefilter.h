// Whether a file can be in the hash list at all, told from its size and the
// digest of its first bytes before the rest is read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cache/content_facts.h"
#include "store/hash_list.h"

namespace morvalin {

class ListPrefilter {
 public:
  using FactsOf = std::function<std::optional<ContentFacts>(std::string_view digest)>;

  // Works only when every line is empty or a digest (32 hexadecimal
  // characters all of one case) whose content facts `factsOf` knows: only
  // then is a line equal to a file's digest exactly when it is that digest,
  // whose size and first bytes are those facts. Otherwise every file is to
  // be read in full.
  ListPrefilter(const HashList& lines, const FactsOf& factsOf);

  // True when files may be passed over by size and prefix.
  bool Active() const { return whyInactive_.empty(); }
  // Why every file is read in full (for the progress display); empty while
  // Active.
  const std::string& WhyInactive() const { return whyInactive_; }

  // False when no line's content has this size: the file is no duplicate.
  // Always true while not Active.
  bool SizeMayMatch(uint64_t size) const;
  // False when no line's content has this size and prefix value.
  bool PrefixMayMatch(uint64_t size, uint64_t prefix) const;

 private:
  std::vector<uint64_t> sizes_;
  std::vector<std::pair<uint64_t, uint64_t>> sizesAndPrefixes_;
  std::string whyInactive_;
};

}  // namespace morvalin
