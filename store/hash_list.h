// A hash list as its file holds it, for the questions a scan asks of it:
// how many lines, and whether a digest compares equal to one of them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/read_buffer.h"
#include "store/line_lookup.h"
#include "store/string_list.h"

namespace morvalin {

// Lines of 32 lowercase hexadecimal digits (digests, nearly every line of a
// hash list) are held as 16-byte values, sorted for lookup, instead of as a
// string each: a list of tens of millions of digests fits in a fraction of
// the memory and is read at the speed of the disk. Every other line is kept
// as text and compared as the string list compares it, so the answers are
// those of TStringList::LoadFromFile and IndexOf, whatever the file holds.
class HashList {
 public:
  using Digest = std::array<uint64_t, 2>;

  HashList();
  explicit HashList(const TStringList& lines);
  ~HashList();
  HashList(HashList&&) noexcept;
  HashList& operator=(HashList&&) noexcept;

  // Replaces the lines with those of the file, decoded and split exactly as
  // TStringList::LoadFromFile does (byte-order marks, strict UTF-8, UTF-16,
  // the code page, a NUL ending the text). EFOpenError / EReadError as it
  // gives them.
  void LoadFromFile(const std::string& fileName, Env& env = Env::Default());

  // Number of lines, as TStringList::Count.
  int Count() const { return static_cast<int>(count_); }
  // True exactly when TStringList::IndexOf(text) >= 0 on the same lines.
  bool Contains(std::string_view text) const;
  // Each line in file order with its position, until `visit` returns false.
  void ForEachLine(const std::function<bool(int, std::string_view)>& visit) const;

  // 32 lowercase hexadecimal digits as a digest; false for any other text.
  static bool ParseLowerDigest(std::string_view text, Digest& digest);
  static std::string DigestText(const Digest& digest);

 private:
  void AddLine(std::string_view line);
  void Finish();
  bool LoadAscii(ReadableFile& file);
  bool HoldsDigest(const Digest& digest) const;
  bool AnyDigestCollatesEqual(std::string_view text) const;

  // Digests in memory that comes in large pages where the system allows:
  // the first touch of hundreds of megabytes then costs a few hundred page
  // faults, not a hundred thousand.
  class Digests {
   public:
    void reserve(size_t count);
    void push_back(const Digest& digest) {
      if (size_ == capacity_) reserve(capacity_ < 1024 ? 1024 : 2 * capacity_);
      begin()[size_++] = digest;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Digest* begin() const { return memory_ ? reinterpret_cast<Digest*>(memory_->Data()) : nullptr; }
    Digest* end() const { return begin() + size_; }
    const Digest& operator[](size_t index) const { return begin()[index]; }

   private:
    std::unique_ptr<ReadBuffer> memory_;
    size_t size_ = 0;
    size_t capacity_ = 0;
  };

  size_t count_ = 0;
  // The digest lines in file order.
  Digests digests_;
  // Positions into digests_ in ascending order; empty when digests_ itself
  // ascends, as in every list this program writes.
  std::vector<uint32_t> order_;
  // buckets_[b] is the first sorted position whose top bucketBits_ bits
  // are b or more: a lookup searches a few entries, not the whole list.
  std::vector<uint32_t> buckets_;
  int bucketBits_ = 0;
  // Every other line with its position in the file, and their lookup.
  std::vector<std::pair<size_t, std::string>> others_;
  struct OtherLookup;
  std::unique_ptr<OtherLookup> otherLookup_;
};

}  // namespace morvalin
