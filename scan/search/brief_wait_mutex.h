// A mutex that keeps trying for a moment before its caller sleeps. Where
// many threads take one lock for a few microseconds each, a caller put to
// sleep costs more than the holder keeps it: it is woken through the
// system, and on a virtual machine only once another processor is roused.
#pragma once

#include <mutex>

namespace morvalin {

class BriefWaitMutex {
 public:
  void lock() {
    for (int i = 0; i < kTries; ++i) {
      if (mutex_.try_lock()) return;
      Pause();
    }
    mutex_.lock();
  }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  // About as long as the holders keep it.
  static constexpr int kTries = 100;

  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  std::mutex mutex_;
};

}  // namespace morvalin
