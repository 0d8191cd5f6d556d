// What a run may leave unread of a file once it is open: a digest known from
// an earlier run, or a file that cannot be a duplicate by its size or by its
// first bytes. The readers ask before they read and learn what they may skip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/file_stream.h"
#include "scan/batch/digest_jobs.h"

namespace morvalin {

// How much of a file's start is read, and digested apart, before the rest.
inline constexpr size_t kPrefixBytes = 4096;

// The value kept of a prefix: a 64-bit hash of the first kPrefixBytes (of
// the whole content when it is shorter). Equal prefixes always give equal
// values, so comparing values can only let a file through to be read,
// never keep a duplicate out; it needs no more than that, so it is a fast
// hash and not a second MD5, which would cost the digest lanes a fifth more.
uint64_t PrefixValueOf(const uint8_t* data, size_t count);

// The prefix value of a content fed piece by piece from its start.
class PrefixDigest {
 public:
  void Reset() { taken_ = 0; }
  // Takes what of `data` still falls within the prefix.
  void Add(const uint8_t* data, size_t count) {
    const size_t take = count < kPrefixBytes - taken_ ? count : kPrefixBytes - taken_;
    std::memcpy(bytes_ + taken_, data, take);
    taken_ += take;
  }
  // Once the content ended or kPrefixBytes were taken.
  uint64_t Value() const { return PrefixValueOf(bytes_, taken_); }

 private:
  uint8_t bytes_[kPrefixBytes];
  size_t taken_ = 0;
};

// Thread-safe: readers on several threads ask at once.
class ReadShortcuts {
 public:
  enum class Plan {
    ReadInFull,       // read and digest the whole file
    ReadPrefixFirst,  // read kPrefixBytes (or less, for a shorter file), then ask PrefixMayMatch
    Decided,          // read nothing: the result is given
  };

  virtual ~ReadShortcuts() = default;

  // False when BeforeReading can only ever answer ReadInFull, so that no
  // file need be opened early to ask it.
  virtual bool MayDecideUnread() const { return true; }
  // Asked once `file` is open, before anything of it is read. On Decided,
  // `result` is the file's outcome (its source says which).
  virtual Plan BeforeReading(const ReadableFile& file, FileDigest& result) = 0;
  // After the first min(size, kPrefixBytes) bytes: false when the file
  // cannot be a duplicate.
  virtual bool PrefixMayMatch(uint64_t size, uint64_t prefix) = 0;
  // Whether a full read should give the prefix value of the file too.
  virtual bool WantsPrefix() const = 0;
  // Each file's outcome, in search order, on the command's thread.
  virtual void Learn(const FileDigest& outcome) = 0;
};

// What `shortcuts` plan for the open file `index` of `jobs`: their own
// answer, but a file whose first bytes the look matched already is read in
// full at once rather than judged again.
ReadShortcuts::Plan PlanReading(DigestJobs& jobs, ReadShortcuts& shortcuts, size_t index,
                                const ReadableFile& file, FileDigest& result);

}  // namespace morvalin
