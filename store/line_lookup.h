// Membership in a list of lines, answering exactly as IndexOf(text) >= 0
// would, without a pass over the whole list per question.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/string_list.h"

namespace morvalin {

class LineLookup {
 public:
  // `lines` must outlive the lookup and stay unchanged.
  explicit LineLookup(const TStringList& lines);

  // True when some line compares equal to `text` under the line comparison.
  bool Contains(std::string_view text) const;

 private:
  using Digest = std::array<uint64_t, 2>;
  const std::unordered_set<std::string>& AllKeys() const;
  void AddDigest(const Digest& digest);
  bool HoldsDigest(const Digest& digest) const;

  const TStringList& lines_;
  // Hexadecimal lines whose letters are all of one case (all lower or all
  // upper) compare equal exactly when they are equal apart from case, in
  // every locale: a locale that joins two letters into one (Danish "aa",
  // Welsh "dd") joins them in either case, "aa" as "AA", but not the mixed
  // "aA". These are kept as 128-bit values when they have 32 digits
  // (digests), the rest lower-cased. The digests fill an open-addressed
  // table at most half full, whose empty slots hold zero: a question costs
  // a probe or two, where a search of a sorted list took one per halving.
  std::vector<Digest> digests_;
  size_t digestMask_ = 0;
  bool holdsZeroDigest_ = false;
  std::unordered_set<std::string> otherHex_;
  // Collation keys of every other line: mixed case, blanks, ignorable
  // characters, ...
  std::unordered_set<std::string> otherKeys_;
  // Keys of all lines, built on the first question that is not hexadecimal.
  mutable std::once_flag allKeysBuilt_;
  mutable std::unordered_set<std::string> allKeys_;
};

}  // namespace morvalin
