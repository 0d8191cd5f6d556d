// The files a reader comes to next, taken and opened before it reaches them,
// so that the system reads their first blocks while the reader is still at
// the file before: a disk with little seek time gets several requests at
// once. The hints go out in reading order, each file's rest before the next
// file's start, so a rotating disk still sees one file's blocks in a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/env.h"
#include "scan/batch/digest_jobs.h"
#include "scan/batch/read_shortcuts.h"

namespace morvalin {

// What is hinted beyond the reader's place, all files together.
inline constexpr int64_t kBytesHintedAhead = int64_t{16} << 20;
// Files taken ahead of the one being read. Files whose first bytes decide
// cost a short request each, so many are asked at once: one request at a
// time would leave the device waiting on each.
inline constexpr size_t kMostFilesAhead = 64;

// One hint as the reader gave it.
struct ReadHint {
  size_t file = 0;  // the job list's index of the file
  int64_t offset = 0;
  int64_t length = 0;
};

struct FileToRead {
  size_t index = 0;
  std::unique_ptr<ReadableFile> stream;  // null when the open failed
  std::exception_ptr openError;
  int64_t hintedTo = 0;  // bytes from the start told to the system
  // Read the first bytes alone and ask whether the rest is wanted.
  bool prefixFirst = false;
  // What may be hinted: the file's size, or its prefix until the rest is
  // known to be wanted.
  int64_t hintEnd = 0;
};

class FilesAhead {
 public:
  // Files are opened through `env`; `onHint` is called after each hint (for
  // tests of the order).
  FilesAhead(DigestJobs& jobs, Env& env, std::function<void(const ReadHint&)> onHint)
      : jobs_(jobs), env_(env), onHint_(std::move(onHint)) {}
  // Fails the files still taken ahead with ECancelled: a file taken always
  // gets its result.
  ~FilesAhead();
  FilesAhead(const FilesAhead&) = delete;
  FilesAhead& operator=(const FilesAhead&) = delete;

  // The next file to read: the first taken ahead, or one taken now, for
  // which the job list may wait (`waiting` is told before and after, when
  // it may). False when none is left. Files whose outcome needs no reading
  // are finished on the way.
  template <typename Waiting>
  bool Next(FileToRead& file, Waiting waiting) {
    if (!files_.empty()) {
      file = std::move(files_.front());
      files_.pop_front();
      return true;
    }
    for (;;) {
      const bool mayWait = jobs_.TakeMayWait();
      if (mayWait) waiting(true);
      const bool took = jobs_.Take(file.index, path_, false);
      if (mayWait) waiting(false);
      if (!took) return false;
      if (Open(file)) return true;
    }
  }

  // Before each request of `current` at `position`: hints its next bytes
  // and, once its rest is hinted, the first bytes of the files after it,
  // taking more of them while the job list has room without waiting; up to
  // `reach` bytes beyond `position` (at most kBytesHintedAhead).
  void Hint(FileToRead& current, int64_t position, int64_t reach = kBytesHintedAhead);

 private:
  // False when the file was finished without reading.
  bool Open(FileToRead& file);
  // Extends the hint of `file` to at most `bytes` from its start; returns
  // what the file now has hinted.
  int64_t HintTo(FileToRead& file, int64_t bytes);
  // Judges the first bytes of the files ahead that the system already
  // holds, so that the rest of a file that may be a duplicate is asked for
  // while the reader is still at the files before it, and a file that
  // cannot be one is done without the reader. From the front, up to the
  // first whose first bytes are still on their way.
  void JudgeArrivedPrefixes();
  // True when the file was finished (passed over by its first bytes).
  bool JudgePrefix(FileToRead& file);

  DigestJobs& jobs_;
  Env& env_;
  ReadShortcuts* const shortcuts_ = jobs_.Shortcuts();
  const std::function<void(const ReadHint&)> onHint_;
  std::deque<FileToRead> files_;
  std::string path_;
};

}  // namespace morvalin
