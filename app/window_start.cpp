#include "app/window_start.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace morvalin::app {
namespace {

constexpr const char* kUsage =
    "Usage: morvalin [--help | --version]\n"
    "\n"
    "Opens the Morvalin window, which finds duplicate DDS textures by content.\n"
    "The window needs a display (DISPLAY or WAYLAND_DISPLAY); without one, use\n"
    "morvalin-cli, which runs the same commands in a terminal.\n";

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// What Qt said while its platform started: the reason a later fatal message
// hides behind its advice to reinstall.
std::vector<std::string> qtSaid;
QtMessageHandler previousHandler = nullptr;

// The platform chosen for the window, when one was: QT_QPA_PLATFORM or
// -platform; set by the guard.
std::string chosenPlatform;

// Which display could not be opened, in the user's words: its name, and
// where that name came from.
std::string DisplayThatFailed() {
  if (!chosenPlatform.empty())
    return "the window system \"" + chosenPlatform + "\" cannot be started";
  if (Set("DISPLAY"))
    return std::string("the display \"") + std::getenv("DISPLAY") + "\" (DISPLAY) cannot be opened";
  if (Set("WAYLAND_DISPLAY"))
    return std::string("the Wayland display \"") + std::getenv("WAYLAND_DISPLAY") +
           "\" (WAYLAND_DISPLAY) cannot be opened";
  return "none could be opened";
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    std::string line = message.trimmed().toStdString();
    while (!line.empty() && line.back() == '.') line.pop_back();
    qtSaid.push_back(line);
    return;
  }
  // One line in the program's words; what Qt said on the way (a plugin
  // "found" yet not loaded, advice to reinstall) names no cause a user can
  // act on.
  std::fflush(stdout);
  const std::string text = "morvalin: the window needs a display, and " + DisplayThatFailed();
  std::fprintf(stderr, "%s.\n", text.c_str());
  std::fflush(stderr);
  (void)context;
  // Not exit(): the half-made application object must not be torn down.
  std::_Exit(kExitNoDisplay);
}

}  // namespace

std::optional<int> AnswerInformationRequest(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::cout << kUsage << std::flush;
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "morvalin " << MORVALIN_VERSION << std::endl;
      return 0;
    }
  }
  return std::nullopt;
}

bool DisplayNamed(int argc, char** argv) {
  if (Set("QT_QPA_PLATFORM")) return true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
      return true;
  }
  if (Set("DISPLAY") || Set("WAYLAND_DISPLAY")) return true;
  std::cerr << "morvalin: the window needs a display, and there is none (neither DISPLAY nor\n"
               "WAYLAND_DISPLAY is set). To start it on a virtual display, run:\n"
               "  xvfb-run -a "
            << (argc > 0 ? argv[0] : "morvalin") << "\n";
  return false;
}

PlatformStartGuard::PlatformStartGuard(int argc, char** argv) {
  qtSaid.clear();
  chosenPlatform = Set("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
      chosenPlatform = argv[i + 1];
  }
  previousHandler = qInstallMessageHandler(OnQtMessage);
}

PlatformStartGuard::~PlatformStartGuard() {
  qInstallMessageHandler(previousHandler);
  // Warnings of a start that went well still reach the terminal.
  for (const std::string& line : qtSaid) std::cerr << line << '\n';
  qtSaid.clear();
}

}  // namespace morvalin::app
