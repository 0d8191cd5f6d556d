#include "platform/interrupt.h"

#include <windows.h>

namespace morvalin {

namespace {

std::atomic<bool>* gFlag = nullptr;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // Asked twice: the default handler ends the process now.
  return gFlag->exchange(true) ? FALSE : TRUE;
}

}  // namespace

void StopOnInterrupt(std::atomic<bool>& flag) {
  gFlag = &flag;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace morvalin
