// Positions of a set of items by their inode numbers, for a set built once
// and then only read, from many threads at once. A device's stamps are up
// to a million: one slot array in place of a map's node per item is
// quicker to build and to search, and frees in one piece.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace morvalin {

class InodeIndex {
 public:
  // Indexes items 0 .. count - 1 (fewer than 2^32), `inodeOf(i)` giving
  // item i's number. Of items with one number, the first is found.
  template <typename InodeOf>
  void Build(size_t count, InodeOf inodeOf) {
    const size_t size = std::bit_ceil(std::max<size_t>(16, 2 * count));
    shift_ = 64 - std::countr_zero(size);
    slots_.assign(size, 0);
    for (size_t i = 0; i < count; ++i) {
      const uint64_t inode = inodeOf(i);
      for (size_t slot = SlotOf(inode);; slot = (slot + 1) & (size - 1)) {
        if (slots_[slot] == 0) {
          slots_[slot] = static_cast<uint32_t>(i + 1);
          break;
        }
        if (inodeOf(slots_[slot] - 1) == inode) break;
      }
    }
  }

  // The position of the item with that number.
  template <typename InodeOf>
  std::optional<size_t> Find(uint64_t inode, InodeOf inodeOf) const {
    if (slots_.empty()) return std::nullopt;
    for (size_t slot = SlotOf(inode);; slot = (slot + 1) & (slots_.size() - 1)) {
      const uint32_t held = slots_[slot];
      if (held == 0) return std::nullopt;
      if (inodeOf(held - 1) == inode) return held - 1;
    }
  }

 private:
  // Inode numbers come in runs: multiplied by 2^64 / golden ratio, their
  // top bits spread over the table.
  size_t SlotOf(uint64_t inode) const {
    return static_cast<size_t>((inode * 0x9E3779B97F4A7C15u) >> shift_);
  }

  std::vector<uint32_t> slots_;  // item + 1, 0 for an empty slot; at most half full
  int shift_ = 64;
};

}  // namespace morvalin
