// The distinct digests of a new hash list, held as 16-byte values, in the
// order and with the bytes that SortUnique and SaveToFile give their lines.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"
#include "store/hash_list.h"
#include "store/string_list.h"

namespace morvalin {

class SortedDigests {
 public:
  // Sorts the digests and drops repeats.
  explicit SortedDigests(std::vector<HashList::Digest> digests);

  int Count() const;
  // Every digest followed by CR LF, replacing the file whole through `env`,
  // as TStringList::SaveToFile writes the lines.
  void SaveToFile(const std::string& fileName, Env& env = Env::Default()) const;

 private:
  std::vector<HashList::Digest> digests_;
  // Where the locale does not collate digests in the order of their bytes
  // (it joins two letters into one), the lines SortUnique makes instead.
  TStringList lines_;
  bool asLines_ = false;
};

}  // namespace morvalin
