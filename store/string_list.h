// The string list: an ordered list of text lines, the one collection type of
// the program, and its list files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace morvalin {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
 public:
  TStringList() = default;

  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& operator[](int index) const { return lines_[static_cast<size_t>(index)]; }
  // Replaces the line at `index`; only for lists that are not sorted.
  void Put(int index, std::string text);
  const std::vector<std::string>& Lines() const { return lines_; }

  bool Sorted() const { return sorted_; }
  // Turning Sorted on sorts the list.
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }

  // Unsorted: appends. Sorted: inserts in order, or with dupIgnore returns the
  // position of an equal line already present. Returns the line's position.
  int Add(std::string text);
  // Position of the first line that compares equal, or -1.
  int IndexOf(std::string_view text) const;
  void Sort();
  void Assign(const TStringList& source);

  // Replaces the lines with those of the file (byte-order mark, strict UTF-8,
  // UTF-16 of both byte orders, the code page). EFOpenError when it cannot be
  // opened. The file is opened through `env`.
  void LoadFromFile(const std::string& fileName, Env& env = Env::Default());
  // Writes every line followed by CR LF in the code page, replacing the file
  // whole through `env`. EFCreateError / EWriteError; the old file survives a
  // failure of the write and of the flush.
  void SaveToFile(const std::string& fileName, Env& env = Env::Default()) const;

 private:
  friend void SortUnique(TStringList& list);

  std::vector<std::string> lines_;
  bool sorted_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
};

// Reduces `list` to its distinct lines in ascending order.
void SortUnique(TStringList& list);

}  // namespace morvalin
