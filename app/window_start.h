// What the window program settles before it has a window: the two questions
// a terminal may ask of it, and a plain word when there is no display.
#pragma once

#include <optional>

namespace morvalin::app {

// Answers --help or --version on standard output; the exit status when one
// was asked, nothing otherwise. Every other argument changes nothing.
std::optional<int> AnswerInformationRequest(int argc, char** argv);

// False, after saying so on standard error, when the window would open on
// the desktop's display and neither DISPLAY nor WAYLAND_DISPLAY names one. A
// platform chosen by QT_QPA_PLATFORM or -platform is left to Qt.
bool DisplayNamed(int argc, char** argv);

// While it lives, a platform plugin that cannot start (Qt would abort) ends
// the program with status 1 and one plain line saying which display could
// not be opened (or which platform, chosen by QT_QPA_PLATFORM or
// -platform, could not start).
class PlatformStartGuard {
 public:
  PlatformStartGuard(int argc, char** argv);
  ~PlatformStartGuard();
  PlatformStartGuard(const PlatformStartGuard&) = delete;
  PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;
};

inline constexpr int kExitNoDisplay = 1;

}  // namespace morvalin::app
