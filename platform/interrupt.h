// Turning the user's interrupt (Ctrl+C) into a request to stop.
#pragma once

#include <atomic>

namespace morvalin {

// From now on an interrupt, a termination request or a hang-up (the
// terminal closed; not when it is ignored, as under nohup) sets `flag` instead of
// ending the process, so a command can stop at its next read and leave no
// half-written file behind. A second interrupt ends the process at once.
void StopOnInterrupt(std::atomic<bool>& flag);

}  // namespace morvalin
