#include "scan/batch/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/read_buffer.h"
#include "platform/start_threads.h"
#include "scan/batch/files_ahead.h"
#include "scan/batch/md5_lane_driver.h"
#include "scan/batch/read_order.h"
#include "scan/batch/read_pace.h"
#include "scan/batch/read_shortcuts.h"
#include "scan/digest/hex_text.h"
#include "scan/digest/md_padding.h"

namespace morvalin {

namespace {

// A request shorter than this is not worth making at the end of a buffer
// when the file goes on; the reader takes a fresh buffer instead.
constexpr size_t kShortestSplitRequest = size_t{64} << 10;
// Room behind the data of a request for the final blocks: a short read ends
// at least one byte before the request's end, which is a whole block.
constexpr size_t kFinalRoom = 64;
constexpr uint64_t kFewestBuffers = 8;
constexpr size_t kRequestsHintedAhead = 4;

// Blocks of one file in one of the pool's buffers.
struct Piece {
  const uint8_t* blocks = nullptr;
  size_t count = 0;  // 64-byte blocks, at least one
  size_t bytes = 0;  // of the file's data among them
  size_t buffer = 0;
  bool final = false;  // ends with the file's final blocks
};

// A file between the reader that reads it and the lane that digests it. It
// goes back to the free entries once both are done with it.
struct Entry {
  size_t index = 0;
  std::vector<Piece> pieces;  // published so far, in file order
  size_t handedOut = 0;       // pieces given to the lane
  size_t released = 0;        // pieces whose buffers were given back
  bool readDone = false;      // no piece will follow: the final one or an error came
  bool digestDone = false;    // the lane finished or failed the file
  std::exception_ptr error;   // reading failed after the first piece
  FileIdentity identity;      // of the file read, as it was opened; set with the final piece
  bool changedWhileRead = false;
  uint64_t length = 0;  // the bytes read; set with the final piece
  bool wantsPrefix = false;
  // The prefix value: from the reader when it judged the prefix first, else
  // from the lane that takes the first piece.
  std::optional<uint64_t> prefix;
};

class ReadAhead {
 public:
  ReadAhead(DigestJobs& jobs, Env& env, const ReadAheadOptions& options, unsigned digestWorkers,
            size_t lanesPerWorker)
      : jobs_(jobs),
        env_(env),
        shortcuts_(jobs.Shortcuts()),
        options_(options),
        bufferBytes_(BufferBytes(options.poolBytes)),
        pool_(BufferCount(options.poolBytes, bufferBytes_) * bufferBytes_) {
    const size_t count = pool_.Size() / bufferBytes_;
    refs_.assign(count, 0);
    for (size_t i = count; i-- > 0;) freeBuffers_.push_back(i);
    const size_t entries = (digestWorkers + 1) * lanesPerWorker + 1;
    entries_.resize(entries);
    for (Entry& entry : entries_) freeEntries_.push_back(&entry);
  }

  // The reader: takes files until none is left or the command stops.
  void Read() {
    Fill fill;
    {
      FilesAhead ahead(jobs_, env_, options_.onHint);
      FileToRead file;
      // Waiting for room ahead of the command, the reader brings nothing
      // until the lanes bring the command further.
      while (!stopped_ && ahead.Next(file, [this](bool idle) { SetIdle(idle); }))
        ReadFile(file, ahead, fill);
    }
    std::lock_guard lock(mutex_);
    if (fill.buffer != kNoBuffer) Unref(fill.buffer);
    finished_ = true;
    pieceReady_.notify_all();
  }

  // After the reader and every worker have ended: files no lane took are
  // failed.
  void FailUntaken() {
    for (Entry* entry : ready_) {
      entry->digestDone = true;
      jobs_.Fail(entry->index, std::make_exception_ptr(ECancelled()));
    }
    ready_.clear();
  }

  // The lanes of one digest worker, as RunMd5Lanes drives them.
  class Lanes {
   public:
    explicit Lanes(ReadAhead& owner)
        : owner_(owner), lanes_(kMaxMd5Lanes), waiting_(kMaxMd5Lanes) {}

    bool Start(size_t slot, Md5LaneSegment& segment) {
      std::unique_lock lock(owner_.mutex_);
      // With nothing in hand, a worker waits for a file. With files in hand
      // it waits for more while the reader is bringing them and the pool
      // has room: lanes that run a few files at a time would spend the
      // time of a core the reader needs, cached files being read at the
      // speed of memory.
      owner_.pieceReady_.wait(lock, [&] {
        if (owner_.stopped_ || owner_.finished_ || !owner_.ready_.empty()) return true;
        return held_ > 0 && (!owner_.ReaderBringsMore() || AnyParkedMayGoOn());
      });
      if (owner_.stopped_ || owner_.ready_.empty()) return false;
      Entry* entry = owner_.ready_.front();
      owner_.ready_.pop_front();
      lanes_[slot] = entry;
      ++held_;
      const Piece first = entry->pieces.front();
      segment = HandOut(*entry);
      // The first piece holds the whole prefix unless the file grew after
      // it was opened (and then is not kept). Its buffer stays taken until
      // the lane gives it back.
      const bool prefixHere =
          entry->wantsPrefix && !entry->prefix && (first.final || first.bytes >= kPrefixBytes);
      lock.unlock();
      if (prefixHere) entry->prefix = PrefixValueOf(first.blocks, first.bytes);
      return true;
    }

    bool MoreLater() {
      std::lock_guard lock(owner_.mutex_);
      return !owner_.stopped_ && !(owner_.finished_ && owner_.ready_.empty());
    }

    Md5LaneNext Next(size_t slot, Md5LaneSegment& segment) {
      Entry& entry = *lanes_[slot];
      std::unique_lock lock(owner_.mutex_);
      if (!waiting_[slot]) {
        const bool final = entry.pieces[entry.handedOut - 1].final;
        Release(entry, entry.handedOut);
        if (final) return Md5LaneNext::Complete;
      }
      waiting_[slot] = false;
      if (!owner_.stopped_ && !entry.error) {
        if (entry.handedOut == entry.pieces.size()) {
          // The reader is still at this file: the lane waits aside, so the
          // others go on and give their buffers back.
          waiting_[slot] = true;
          return Md5LaneNext::Waiting;
        }
        segment = HandOut(entry);
        return Md5LaneNext::More;
      }
      const std::exception_ptr error =
          owner_.stopped_ ? std::make_exception_ptr(ECancelled()) : entry.error;
      Drop(slot, error, lock);
      return Md5LaneNext::Dropped;
    }

    bool Ready(size_t slot) {
      std::lock_guard lock(owner_.mutex_);
      return CanGoOn(slot);
    }

    // Also wakes for a new file, which a free lane may take meanwhile.
    void WaitForParked() {
      std::unique_lock lock(owner_.mutex_);
      owner_.pieceReady_.wait(
          lock, [&] { return AnyParkedMayGoOn() || owner_.stopped_ || !owner_.ready_.empty(); });
    }

    void Finish(size_t slot, const uint32_t words[4]) {
      Entry& entry = *lanes_[slot];
      std::unique_lock lock(owner_.mutex_);
      FileDigest result;
      result.digest = Md5StateToLowerHex(words);
      result.identity = entry.identity;
      result.changedWhileRead = entry.changedWhileRead;
      result.length = entry.length;
      result.prefix = entry.prefix;
      const size_t index = entry.index;
      Done(slot);
      lock.unlock();
      owner_.jobs_.Finish(index, std::move(result));
    }

    bool Stopped() const { return owner_.stopped_; }

    void AbandonAll() {
      const std::exception_ptr cancelled = std::make_exception_ptr(ECancelled());
      for (size_t slot = 0; slot < lanes_.size(); ++slot) {
        if (lanes_[slot] == nullptr) continue;
        std::unique_lock lock(owner_.mutex_);
        Drop(slot, cancelled, lock);
      }
    }

   private:
    // Under the lock.
    bool AnyParkedMayGoOn() const {
      for (size_t slot = 0; slot < lanes_.size(); ++slot) {
        if (waiting_[slot] && CanGoOn(slot)) return true;
      }
      return false;
    }
    bool CanGoOn(size_t slot) const {
      const Entry& entry = *lanes_[slot];
      return owner_.stopped_ || entry.error || entry.handedOut < entry.pieces.size();
    }
    Md5LaneSegment HandOut(Entry& entry) {
      const Piece& piece = entry.pieces[entry.handedOut++];
      return {piece.blocks, piece.count};
    }
    void Release(Entry& entry, size_t upTo) {
      for (; entry.released < upTo; ++entry.released)
        owner_.Unref(entry.pieces[entry.released].buffer);
    }
    void Done(size_t slot) {
      Entry& entry = *lanes_[slot];
      Release(entry, entry.pieces.size());
      entry.digestDone = true;
      if (entry.readDone) owner_.Recycle(entry);
      lanes_[slot] = nullptr;
      waiting_[slot] = false;
      --held_;
    }
    void Drop(size_t slot, const std::exception_ptr& error, std::unique_lock<std::mutex>& lock) {
      const size_t index = lanes_[slot]->index;
      Done(slot);
      lock.unlock();
      owner_.jobs_.Fail(index, error);
    }

    ReadAhead& owner_;
    std::vector<Entry*> lanes_;  // per slot: the file in hand, or null
    std::vector<bool> waiting_;  // per slot: set aside until the reader gets further
    size_t held_ = 0;            // files in hand, set aside or not
  };

 private:
  static constexpr size_t kNoBuffer = SIZE_MAX;

  // The buffer the reader fills and how far.
  struct Fill {
    size_t buffer = kNoBuffer;
    size_t at = 0;
  };

  void ReadFile(FileToRead& toRead, FilesAhead& ahead, Fill& fill) {
    const size_t index = toRead.index;
    Entry* entry = nullptr;
    bool published = false;
    try {
      if (toRead.openError) std::rethrow_exception(toRead.openError);
      ReadableFile& file = *toRead.stream;
      entry = AcquireEntry(index);
      uint64_t length = 0;
      for (bool ended = false; !ended;) {
        if (stopped_ || !jobs_.MayRead()) {
          Stop();
          throw ECancelled();
        }
        // What is hinted waits in the system's queue before what is read
        // now, so on a slow share a stop would wait for all of it: the hints
        // reach a few requests ahead (the whole window on a fast disk).
        ahead.Hint(toRead, static_cast<int64_t>(length),
                   static_cast<int64_t>(kRequestsHintedAhead * pace_.Next()));
        // Past the size the file had at the open (or a system file that
        // shows none) the requests grow with what came so far.
        const auto size = static_cast<uint64_t>(std::max<int64_t>(file.Size(), 0));
        const uint64_t expected = length < size ? size - length : std::max<uint64_t>(length, 1);
        const bool prefixOnly = toRead.prefixFirst;
        const size_t request = MakeRoom(fill, expected, prefixOnly ? kPrefixBytes : SIZE_MAX);
        uint8_t* at = pool_.Data() + fill.buffer * bufferBytes_ + fill.at;
        const ReadTimer timer(&options_.clock);
        const size_t got = file.Read(at, request);
        // A request for the first bytes alone says nothing of the speed.
        if (!prefixOnly) timer.Done(pace_, request, got);
        if (got > 0) jobs_.BytesRead(got);
        const uint64_t offset = length;
        length += got;
        ended = got < request;
        if (prefixOnly) {
          toRead.prefixFirst = false;
          const uint64_t prefix = PrefixValueOf(at, got);
          if (!shortcuts_->PrefixMayMatch(size, prefix)) {
            // Nothing of it was handed to the lanes; its room in the
            // buffer is taken by the next file.
            {
              std::lock_guard lock(mutex_);
              Recycle(*entry);
            }
            entry = nullptr;
            jobs_.Finish(index, PassedOverResult(file, DigestSource::PassedByPrefix));
            return;
          }
          entry->prefix = prefix;
          toRead.hintEnd = file.Size();
        }
        size_t blocks = got / 64;
        if (ended) blocks += WriteMdFinalBlocks(at + blocks * 64, got % 64, length);
        if (ended) {
          entry->identity = file.Identity();
          entry->changedWhileRead = file.ChangedWhileRead();
          entry->length = length;
        }
        const uint64_t inUse =
            Publish(*entry, Piece{at, blocks, got, fill.buffer, ended}, published);
        fill.at += blocks * 64;
        if (options_.onRead) options_.onRead(ReadRecord{index, offset, got, inUse});
      }
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      if (!published) {
        if (entry != nullptr) {
          std::lock_guard lock(mutex_);
          Recycle(*entry);
        }
        jobs_.Fail(index, error);
        return;
      }
      std::lock_guard lock(mutex_);
      entry->error = error;
      entry->readDone = true;
      if (entry->digestDone) Recycle(*entry);
      pieceReady_.notify_all();
    }
  }

  // Makes room in the reader's buffer for the next request of a file with
  // `expected` bytes still to come, and returns the request's size: a whole
  // number of blocks, longer than what is expected so that the end of the
  // file shows in the same request, unless the pace asks for less.
  // `mostWanted` bounds the request further.
  size_t MakeRoom(Fill& fill, uint64_t expected, size_t mostWanted) {
    const size_t longest = std::min({bufferBytes_ - kFinalRoom, pace_.Next(), mostWanted});
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(expected / 64 * 64 + 64, longest));
    if (fill.buffer != kNoBuffer) {
      const size_t room =
          fill.at + kFinalRoom < bufferBytes_ ? (bufferBytes_ - kFinalRoom - fill.at) / 64 * 64 : 0;
      if (room >= wanted) return wanted;
      if (room >= kShortestSplitRequest) return room;
    }
    std::unique_lock lock(mutex_);
    if (fill.buffer != kNoBuffer) Unref(fill.buffer);
    fill.buffer = kNoBuffer;
    WaitIdle(bufferFree_, lock, [&] { return stopped_ || !freeBuffers_.empty(); });
    if (stopped_) throw ECancelled();
    fill.buffer = freeBuffers_.back();
    freeBuffers_.pop_back();
    refs_[fill.buffer] = 1;  // the reader's own hold while it fills the buffer
    fill.at = 0;
    return wanted;
  }

  Entry* AcquireEntry(size_t index) {
    std::unique_lock lock(mutex_);
    WaitIdle(entryFree_, lock, [&] { return stopped_ || !freeEntries_.empty(); });
    if (stopped_) throw ECancelled();
    Entry* entry = freeEntries_.back();
    freeEntries_.pop_back();
    entry->index = index;
    entry->pieces.clear();
    entry->handedOut = entry->released = 0;
    entry->readDone = entry->digestDone = false;
    entry->error = nullptr;
    entry->changedWhileRead = false;
    entry->length = 0;
    entry->wantsPrefix = shortcuts_ != nullptr && shortcuts_->WantsPrefix();
    entry->prefix.reset();
    return entry;
  }

  // Hands a piece to the lanes; returns the pool's bytes in use.
  uint64_t Publish(Entry& entry, const Piece& piece, bool& published) {
    std::lock_guard lock(mutex_);
    if (!entry.digestDone) {
      entry.pieces.push_back(piece);
      ++refs_[piece.buffer];
    }
    entry.readDone = piece.final;
    if (!published) {
      published = true;
      ready_.push_back(&entry);
    } else if (entry.readDone && entry.digestDone) {
      Recycle(entry);
    }
    pieceReady_.notify_all();
    return uint64_t{refs_.size() - freeBuffers_.size()} * bufferBytes_;
  }

  // Under the lock: while the reader reads on, with a buffer to spare, lanes
  // may wait for what it brings. (Files in the lanes keep whole buffers
  // from going back, so the pool is often nearly taken.)
  bool ReaderBringsMore() const { return !idle_ && freeBuffers_.size() >= 2; }

  // The reader waits on the lanes or the command: the lanes wait no longer.
  void SetIdle(bool idle) {
    std::lock_guard lock(mutex_);
    idle_ = idle;
    if (idle) pieceReady_.notify_all();
  }
  template <typename Predicate>
  void WaitIdle(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                Predicate done) {
    if (done()) return;
    idle_ = true;
    pieceReady_.notify_all();
    condition.wait(lock, done);
    idle_ = false;
  }

  static size_t BufferBytes(uint64_t poolBytes) {
    // A lane whose file the reader has not got further in waits aside and
    // holds no buffer, so any number of buffers keeps the lanes going; a
    // few large ones keep the requests long.
    const uint64_t share = std::max<uint64_t>(poolBytes / kFewestBuffers, 2 * kFinalRoom);
    return static_cast<size_t>(std::min<uint64_t>(share, kLongestReadRequest)) / 64 * 64;
  }
  static size_t BufferCount(uint64_t poolBytes, size_t bufferBytes) {
    return static_cast<size_t>(std::max<uint64_t>(kFewestBuffers, poolBytes / bufferBytes));
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    pieceReady_.notify_all();
    bufferFree_.notify_all();
    entryFree_.notify_all();
  }

  // Under the lock.
  void Unref(size_t buffer) {
    if (--refs_[buffer] == 0) {
      freeBuffers_.push_back(buffer);
      bufferFree_.notify_one();
    }
  }
  void Recycle(Entry& entry) {
    freeEntries_.push_back(&entry);
    entryFree_.notify_one();
  }

  DigestJobs& jobs_;
  Env& env_;
  ReadShortcuts* const shortcuts_;
  const ReadAheadOptions& options_;
  const size_t bufferBytes_;
  ReadBuffer pool_;
  ReadPace pace_{bufferBytes_ - kFinalRoom};  // the reader's alone

  std::mutex mutex_;
  std::condition_variable pieceReady_;  // lanes wait for files and pieces
  std::condition_variable bufferFree_;  // the reader waits for a buffer
  std::condition_variable entryFree_;   // the reader waits for an entry
  std::vector<unsigned> refs_;  // per buffer: pieces not yet digested, and the reader's hold
  std::vector<size_t> freeBuffers_;
  std::deque<Entry> entries_;
  std::vector<Entry*> freeEntries_;
  std::deque<Entry*> ready_;           // published, in reading order, not yet taken by a lane
  bool idle_ = false;                  // the reader waits for room ahead, a buffer or an entry
  std::atomic<bool> finished_{false};  // the reader has ended
  std::atomic<bool> stopped_{false};
};

}  // namespace

void DigestJobsReadAhead(DigestJobs& jobs, const ReadAheadOptions& options, Env& env) {
  const std::span<const Md5LaneWidth> widths = Md5LanesToRun(options.kernel);
  // Without lanes, every worker reads its own file; with them, the reader
  // keeps a core busy copying what it reads when the files are cached.
  const unsigned workers = DigestWorkerCount(options.digestWorkers, !widths.empty());
  if (widths.empty()) {
    std::vector<std::thread> others =
        StartThreads(workers - 1, [&] { DigestJobsOneAtATime(jobs, env); });
    DigestJobsOneAtATime(jobs, env);
    return JoinAll(others);
  }

  std::optional<ReadAhead> shared;
  try {
    shared.emplace(jobs, env, options, workers, widths.front().lanes);
  } catch (...) {
    // No memory for the pool: one file at a time needs little.
    return DigestJobsOneAtATime(jobs, env);
  }
  ReadAhead& readAhead = *shared;
  std::vector<std::thread> digesters = StartThreads(workers, [&] {
    ReadAhead::Lanes lanes(readAhead);
    RunMd5Lanes(widths, lanes);
  });
  if (digesters.empty()) return DigestJobsOneAtATime(jobs, env);
  readAhead.Read();
  JoinAll(digesters);
  readAhead.FailUntaken();
}

}  // namespace morvalin
