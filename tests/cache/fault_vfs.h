// A file layer under the cache that fails, shortens or holds one chosen
// call, as a failing disk, a full one or another program would: SQLite's
// own reads, writes and syncs bypass Env, and this is their seam. Counts
// are kept per kind of call over the files of the kinds asked for, so "the
// 3rd write of the journal" is a moment a test can name. Set it up before
// the cache opens; any thread may then use it.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "cache/cache_vfs.h"

namespace morvalin::testing {

class FaultVfs : public VfsLayer {
 public:
  enum class Call { Read, Write, Sync, Lock };
  // Which files a fault counts: the cache file itself, its journal, or any.
  static constexpr int kMainFile = SQLITE_OPEN_MAIN_DB;
  static constexpr int kJournal = SQLITE_OPEN_MAIN_JOURNAL;
  static constexpr int kAnyFile = kMainFile | kJournal;

  FaultVfs() : VfsLayer("morvalin-fault-test", CacheVfsName()) {}

  // The `nth` call (from 1) of `call` on files of `kinds`, and every one
  // after it while `lasting`, answers `code` instead of being made.
  void Fail(Call call, int nth, int code, int kinds = kAnyFile, bool lasting = false) {
    Arm(call, nth, kinds, lasting, [code](Action&) { return code; });
  }
  // The `nth` read of a whole page (4096 bytes or more) of `kinds` delivers
  // only its first half, the rest zeros, as SQLite's contract for a short
  // read asks. (A short read of the header is how SQLite learns that a
  // file is new or has changed: no fault.)
  void ShortRead(int nth, int kinds = kMainFile) {
    minAmount_ = 4096;
    Arm(Call::Read, nth, kinds, false, [](Action& a) {
      const int half = a.amount / 2;
      const int rc = a.Forward(half);
      if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
      std::memset(static_cast<char*>(a.buffer) + half, 0, static_cast<size_t>(a.amount - half));
      return SQLITE_IOERR_SHORT_READ;
    });
  }
  // Runs `before` just before the `nth` call is made (another program
  // cutting the file short, a test taking note), then makes the call.
  void Before(Call call, int nth, std::function<void()> before, int kinds = kAnyFile) {
    Arm(call, nth, kinds, false, [before = std::move(before)](Action& a) {
      before();
      return a.Forward(a.amount);
    });
  }
  // Holds the `nth` call until Release, as a stalled file system would;
  // WaitHeld returns once a call is being held.
  void Hold(Call call, int nth, int kinds = kAnyFile) {
    Arm(call, nth, kinds, false, [this](Action& a) {
      std::unique_lock lock(holdMutex_);
      held_ = true;
      holdChanged_.notify_all();
      holdChanged_.wait(lock, [this] { return released_; });
      lock.unlock();
      return a.Forward(a.amount);
    });
  }
  void WaitHeld() {
    std::unique_lock lock(holdMutex_);
    holdChanged_.wait(lock, [this] { return held_; });
  }
  void Release() {
    std::lock_guard lock(holdMutex_);
    released_ = true;
    holdChanged_.notify_all();
  }
  // Whether the armed call was met.
  bool Met() const { return met_; }
  // Calls of `call` made so far on files of `kinds`.
  int Count(Call call, int kinds = kAnyFile) const {
    int total = 0;
    for (int kind = 0; kind < 2; ++kind) {
      if ((kinds & KindBit(kind)) != 0) total += counts_[Index(call)][kind];
    }
    return total;
  }

 protected:
  int Read(File& file, void* buffer, int amount, sqlite3_int64 offset) override {
    Action a{[&](int n) { return VfsLayer::Read(file, buffer, n, offset); }, buffer, amount};
    return Meet(Call::Read, file, a);
  }
  int Write(File& file, const void* data, int amount, sqlite3_int64 offset) override {
    Action a{[&](int n) { return VfsLayer::Write(file, data, n, offset); }, nullptr, amount};
    return Meet(Call::Write, file, a);
  }
  int Sync(File& file, int flags) override {
    Action a{[&](int) { return VfsLayer::Sync(file, flags); }, nullptr, 0};
    return Meet(Call::Sync, file, a);
  }
  int Lock(File& file, int level) override {
    Action a{[&](int) { return VfsLayer::Lock(file, level); }, nullptr, 0};
    return Meet(Call::Lock, file, a);
  }

 private:
  struct Action {
    std::function<int(int amount)> Forward;
    void* buffer;
    int amount;
  };

  static int Index(Call call) { return static_cast<int>(call); }
  static int KindBit(int kind) { return kind == 0 ? kMainFile : kJournal; }
  static int KindOf(const File& file) {
    if ((file.openFlags & kMainFile) != 0) return 0;
    if ((file.openFlags & kJournal) != 0) return 1;
    return -1;
  }

  void Arm(Call call, int nth, int kinds, bool lasting, std::function<int(Action&)> act) {
    call_ = call;
    nth_ = nth;
    kinds_ = kinds;
    lasting_ = lasting;
    act_ = std::move(act);
  }

  int Meet(Call call, File& file, Action& a) {
    const int kind = KindOf(file);
    if (kind < 0) return a.Forward(a.amount);
    ++counts_[Index(call)][kind];
    if (!act_ || call != call_ || (kinds_ & KindBit(kind)) == 0 || a.amount < minAmount_) {
      return a.Forward(a.amount);
    }
    int countOfKinds = 0;
    {
      std::lock_guard lock(armMutex_);
      countOfKinds = ++armedCount_;
    }
    if (countOfKinds == nth_ || (lasting_ && countOfKinds > nth_)) {
      met_ = true;
      return act_(a);
    }
    return a.Forward(a.amount);
  }

  Call call_ = Call::Read;
  int nth_ = 0;
  int kinds_ = 0;
  bool lasting_ = false;
  int minAmount_ = 0;
  std::function<int(Action&)> act_;
  std::mutex armMutex_;
  int armedCount_ = 0;
  std::atomic<bool> met_{false};
  std::atomic<int> counts_[4][2] = {};

  std::mutex holdMutex_;
  std::condition_variable holdChanged_;
  bool held_ = false;
  bool released_ = false;
};

}  // namespace morvalin::testing
