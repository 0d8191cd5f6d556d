#include "platform/interrupt.h"

#include <signal.h>

namespace morvalin {

namespace {

std::atomic<bool>* gFlag = nullptr;
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

void OnSignal(int signal) {
  if (gFlag->exchange(true)) {
    // Asked twice: the user wants out now.
    ::signal(signal, SIG_DFL);
    raise(signal);
  }
}

}  // namespace

void StopOnInterrupt(std::atomic<bool>& flag) {
  gFlag = &flag;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed terminal: the run stops as on a termination request, so it
  // still ends with what it had done, not silently part-way. Unless the
  // user asked for it to be ignored (nohup).
  struct sigaction hangUp {};
  if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) {
    sigaction(SIGHUP, &action, nullptr);
  }
}

}  // namespace morvalin
