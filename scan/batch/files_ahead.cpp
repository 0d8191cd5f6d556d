#include "scan/batch/files_ahead.h"

#include <algorithm>

#include "platform/errors.h"

namespace morvalin {

namespace {

constexpr int64_t kHintPiece = int64_t{128} << 10;

}  // namespace

FilesAhead::~FilesAhead() {
  for (FileToRead& file : files_) jobs_.Fail(file.index, std::make_exception_ptr(ECancelled()));
}

bool FilesAhead::Open(FileToRead& file) {
  file.stream.reset();
  file.openError = nullptr;
  file.hintedTo = 0;
  file.prefixFirst = false;
  file.hintEnd = 0;
  try {
    file.stream = env_.NewReadableFile(path_);
    file.hintEnd = file.stream->Size();
    if (shortcuts_ == nullptr) return true;
    FileDigest decided;
    switch (PlanReading(jobs_, *shortcuts_, file.index, *file.stream, decided)) {
      case ReadShortcuts::Plan::ReadInFull:
        break;
      case ReadShortcuts::Plan::ReadPrefixFirst:
        file.prefixFirst = true;
        file.hintEnd = std::min<int64_t>(file.hintEnd, kPrefixBytes);
        break;
      case ReadShortcuts::Plan::Decided:
        file.stream.reset();
        jobs_.Finish(file.index, std::move(decided));
        return false;
    }
  } catch (...) {
    file.openError = std::current_exception();
  }
  return true;
}

int64_t FilesAhead::HintTo(FileToRead& file, int64_t bytes) {
  if (!file.stream) return 0;
  const int64_t to = std::min(bytes, file.hintEnd);
  // A system may read only its read-ahead size of each hint (128 KiB on
  // some file systems): hinted in such pieces, a file's rest goes out whole
  // before the next file's start. Where the system's queue is full (a slow
  // share), a hint waits for room in it: a stop is heeded between them.
  while (file.hintedTo < to && jobs_.MayRead()) {
    const int64_t piece = std::min(to - file.hintedTo, kHintPiece);
    file.stream->WillRead(file.hintedTo, piece);
    if (onHint_) onHint_(ReadHint{file.index, file.hintedTo, piece});
    file.hintedTo += piece;
  }
  return file.hintedTo;
}

bool FilesAhead::JudgePrefix(FileToRead& file) {
  ReadableFile& stream = *file.stream;
  const int64_t size = stream.Size();
  uint8_t prefix[kPrefixBytes];
  const size_t got = stream.ReadInMemoryAt(0, prefix, sizeof prefix);
  // Only the whole prefix, or the whole of a shorter file as it was opened,
  // judges as the reader's own read would.
  if (got == 0 || (got < sizeof prefix && static_cast<int64_t>(got) != size)) return false;
  file.prefixFirst = false;
  if (shortcuts_->PrefixMayMatch(static_cast<uint64_t>(size), PrefixValueOf(prefix, got))) {
    // Read again, whole, by the reader, and counted then.
    file.hintEnd = size;
    return false;
  }
  jobs_.BytesRead(got);
  jobs_.Finish(file.index, PassedOverResult(stream, DigestSource::PassedByPrefix));
  return true;
}

void FilesAhead::JudgeArrivedPrefixes() {
  // Requests end about in the order they went out: a few files still
  // waiting for their first bytes end the look.
  constexpr int kMostStillOnTheirWay = 4;
  int stillOnTheirWay = 0;
  for (auto file = files_.begin(); file != files_.end();) {
    if (!file->stream || !file->prefixFirst) {
      ++file;
      continue;
    }
    // Asked only once hinted: a read that may not wait starts the system
    // reading what it lacks, and what was hinted is on its way already.
    if (file->hintedTo < file->hintEnd) return;
    if (JudgePrefix(*file)) {
      file = files_.erase(file);
      continue;
    }
    if (file->prefixFirst && ++stillOnTheirWay == kMostStillOnTheirWay) return;
    ++file;
  }
}

void FilesAhead::Hint(FileToRead& current, int64_t position, int64_t reach) {
  reach = std::min(reach, kBytesHintedAhead);
  HintTo(current, position + reach);
  // A file whose prefix decides counts as hinted once its prefix is: the
  // next files' prefixes are what comes next.
  if (!current.stream || current.hintedTo < current.hintEnd) return;
  if (shortcuts_ != nullptr) JudgeArrivedPrefixes();
  int64_t left = reach - (current.hintedTo - position);
  for (FileToRead& file : files_) {
    if (left <= 0) return;
    left -= HintTo(file, left);
  }
  // A cancel must not take more files; a full window ahead of the command
  // would make the reader wait while holding them.
  while (left > 0 && files_.size() < kMostFilesAhead && jobs_.MayRead() && !jobs_.TakeMayWait()) {
    FileToRead& file = files_.emplace_back();
    if (!jobs_.Take(file.index, path_, false)) {
      files_.pop_back();
      return;
    }
    if (!Open(file)) {
      files_.pop_back();
      continue;
    }
    left -= HintTo(file, left);
  }
}

}  // namespace morvalin
