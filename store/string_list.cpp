#include "store/string_list.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/code_page.h"
#include "platform/collation.h"
#include "platform/errors.h"
#include "platform/system_error.h"
#include "store/in_chunks.h"
#include "store/list_file_codec.h"

namespace morvalin {

namespace {

bool LineLess(const std::string& a, const std::string& b) { return CompareLines(a, b) < 0; }

// One line's place in a sort: its collation key in a shared buffer, the
// key's first bytes as a number (which settles most comparisons without
// touching the buffer), and the line's position, which breaks ties so that
// equal lines keep their order.
struct SortEntry {
  uint64_t prefix;
  size_t offset;
  uint32_t length;
  uint32_t index;
};

uint64_t KeyPrefix(std::string_view key) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < sizeof prefix; ++i) {
    prefix = prefix << 8 | (i < key.size() ? static_cast<uint8_t>(key[i]) : 0U);
  }
  return prefix;
}

// Every line's collation key, the entries in ascending order of the line
// comparison, equal lines in their original order.
struct SortedKeys {
  std::string keys;
  std::vector<SortEntry> entries;

  std::string_view KeyOf(const SortEntry& entry) const {
    return std::string_view(keys).substr(entry.offset, entry.length);
  }
};

void CollateChunk(const std::vector<std::string>& lines, size_t begin, size_t end,
                  std::string& keys, std::vector<SortEntry>& entries) {
  keys.reserve((end - begin) * 40);
  entries.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    const std::string key = CollationKey(lines[i]);
    entries.push_back(
        {KeyPrefix(key), keys.size(), static_cast<uint32_t>(key.size()), static_cast<uint32_t>(i)});
    keys += key;
  }
}

// One collation key per line, then byte comparisons: far cheaper than
// collating at each of the n log n steps, and keys order exactly as
// CompareLines does.
SortedKeys SortByKeys(const std::vector<std::string>& lines) {
  const size_t chunks = (lines.size() + kLinesPerChunk - 1) / kLinesPerChunk;
  std::vector<std::string> chunkKeys(chunks);
  std::vector<std::vector<SortEntry>> chunkEntries(chunks);
  InChunks(lines.size(), [&](size_t begin, size_t end, size_t chunk) {
    CollateChunk(lines, begin, end, chunkKeys[chunk], chunkEntries[chunk]);
    return true;
  });

  SortedKeys sorted;
  size_t keyBytes = 0;
  for (const std::string& keys : chunkKeys) keyBytes += keys.size();
  sorted.keys.reserve(keyBytes);
  sorted.entries.reserve(lines.size());
  for (size_t chunk = 0; chunk < chunks; ++chunk) {
    const size_t base = sorted.keys.size();
    sorted.keys += chunkKeys[chunk];
    std::string().swap(chunkKeys[chunk]);
    for (SortEntry entry : chunkEntries[chunk]) {
      entry.offset += base;
      sorted.entries.push_back(entry);
    }
  }
  std::sort(sorted.entries.begin(), sorted.entries.end(),
            [&sorted](const SortEntry& a, const SortEntry& b) {
              if (a.prefix != b.prefix) return a.prefix < b.prefix;
              const int order = sorted.KeyOf(a).compare(sorted.KeyOf(b));
              return order != 0 ? order < 0 : a.index < b.index;
            });
  return sorted;
}

// The lines' positions in byte order, when that is their collated order and
// only lines of the same bytes collate equal, as with the digests of a hash
// list in most locales; nothing otherwise. Collating each pair of
// neighbours once settles it: every pair of different lines strictly
// ascending means the whole order is, and costs far less than a key for
// each line.
std::optional<std::vector<uint32_t>> ByteOrderIfItCollates(const std::vector<std::string>& lines) {
  // The lines' own bytes stand in for their keys here.
  std::vector<SortEntry> entries;
  entries.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    entries.push_back({KeyPrefix(lines[i]), 0, 0, static_cast<uint32_t>(i)});
  std::sort(entries.begin(), entries.end(), [&lines](const SortEntry& a, const SortEntry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const int order = lines[a.index].compare(lines[b.index]);
    return order != 0 ? order < 0 : a.index < b.index;
  });
  const bool ascending =
      lines.size() < 2 || InChunks(lines.size() - 1, [&](size_t begin, size_t end, size_t) {
        for (size_t i = begin; i < end; ++i) {
          const std::string& left = lines[entries[i].index];
          const std::string& right = lines[entries[i + 1].index];
          if (left != right && CompareLines(left, right) >= 0) return false;
        }
        return true;
      });
  if (!ascending) return std::nullopt;
  std::vector<uint32_t> order;
  order.reserve(entries.size());
  for (const SortEntry& entry : entries) order.push_back(entry.index);
  return order;
}

}  // namespace

void TStringList::Put(int index, std::string text) {
  if (sorted_) throw std::logic_error("Operation not allowed on sorted list");
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  lines_[static_cast<size_t>(index)] = std::move(text);
}

void TStringList::SetSorted(bool sorted) {
  if (sorted && !sorted_) Sort();
  sorted_ = sorted;
}

int TStringList::Add(std::string text) {
  if (!sorted_) {
    lines_.push_back(std::move(text));
    return Count() - 1;
  }
  // Lines added in ascending order, as SortUnique adds them, go to the end
  // after one comparison.
  size_t position = lines_.size();
  const int toLast = lines_.empty() ? 1 : CompareLines(text, lines_.back());
  if (toLast == 0 && duplicates_ == TDuplicates::dupIgnore &&
      (position == 1 || CompareLines(lines_[position - 2], text) < 0)) {
    // Equal to the last line and to no line before it: the repeat that
    // SortUnique drops, found without a bisection.
    return static_cast<int>(position - 1);
  }
  if (toLast <= 0) {
    position = static_cast<size_t>(std::lower_bound(lines_.begin(), lines_.end(), text, LineLess) -
                                   lines_.begin());
    if (CompareLines(lines_[position], text) == 0) {
      switch (duplicates_) {
        case TDuplicates::dupIgnore:
          return static_cast<int>(position);
        case TDuplicates::dupError:
          throw Exception("String list does not allow duplicates");
        case TDuplicates::dupAccept:
          position = static_cast<size_t>(
              std::upper_bound(lines_.begin(), lines_.end(), text, LineLess) - lines_.begin());
          break;
      }
    }
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(position), std::move(text));
  return static_cast<int>(position);
}

int TStringList::IndexOf(std::string_view text) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (CompareLines(lines_[i], text) == 0) return static_cast<int>(i);
  }
  return -1;
}

void TStringList::Sort() {
  if (sorted_ || lines_.size() < 2) return;
  const SortedKeys sorted = SortByKeys(lines_);
  std::vector<std::string> sortedLines;
  sortedLines.reserve(lines_.size());
  for (const SortEntry& entry : sorted.entries)
    sortedLines.push_back(std::move(lines_[entry.index]));
  lines_ = std::move(sortedLines);
}

void TStringList::Assign(const TStringList& source) {
  if (&source == this) return;
  lines_ = source.lines_;
  sorted_ = source.sorted_;
  duplicates_ = source.duplicates_;
}

void TStringList::LoadFromFile(const std::string& fileName, Env& env) {
  const std::unique_ptr<ReadableFile> file = env.NewReadableFile(fileName);
  ReadableFile& stream = *file;
  std::vector<std::string> lines;
  try {
    // Bytes a short read does not deliver stay NUL and so end the text.
    std::string bytes(static_cast<size_t>(stream.Size()), '\0');
    stream.Read(bytes.data(), bytes.size());
    lines = SplitLines(DecodeListFileText(bytes));
  } catch (const std::bad_alloc&) {
    // The whole file is held in memory; say which file did not fit.
    throw EOutOfMemory("reading file \"" + FullPathName(fileName) + "\" (" +
                       std::to_string(stream.Size()) + " bytes)");
  }
  if (!sorted_) {
    lines_ = std::move(lines);
    return;
  }
  // A sorted list keeps its order and its rule for duplicates; built aside so
  // a dupError leaves the list as it was.
  TStringList loaded;
  loaded.sorted_ = true;
  loaded.duplicates_ = duplicates_;
  for (std::string& line : lines) loaded.Add(std::move(line));
  lines_ = std::move(loaded.lines_);
}

void TStringList::SaveToFile(const std::string& fileName, Env& env) const {
  const std::string bytes = EncodeListFileText(JoinLines(lines_));
  const std::unique_ptr<WritableFile> writer = env.NewWritableFile(fileName);
  if (!bytes.empty()) writer->Write(bytes.data(), bytes.size());
  writer->Sync();
  writer->Commit();
}

void SortUnique(TStringList& list) {
  if (!list.sorted_) {
    std::vector<std::string> unique;
    unique.reserve(list.lines_.size());
    if (const auto order = ByteOrderIfItCollates(list.lines_)) {
      // Equal lines are the same bytes here, and lie together.
      for (const uint32_t index : *order) {
        if (unique.empty() || unique.back() != list.lines_[index])
          unique.push_back(std::move(list.lines_[index]));
      }
    } else {
      // Equal lines have equal keys and lie together once sorted: the first
      // of each run stays, as adding them in order to a sorted list keeps it.
      const SortedKeys sorted = SortByKeys(list.lines_);
      for (size_t i = 0; i < sorted.entries.size(); ++i) {
        const SortEntry& entry = sorted.entries[i];
        if (i > 0 && sorted.KeyOf(entry) == sorted.KeyOf(sorted.entries[i - 1])) continue;
        unique.push_back(std::move(list.lines_[entry.index]));
      }
    }
    list.lines_ = std::move(unique);
    list.sorted_ = true;
    list.duplicates_ = TDuplicates::dupIgnore;
    return;
  }
  TStringList unique;
  unique.SetSorted(true);
  unique.SetDuplicates(TDuplicates::dupIgnore);
  for (const std::string& line : list.Lines()) unique.Add(line);
  list.Assign(unique);
}

}  // namespace morvalin
