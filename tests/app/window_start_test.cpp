// The window program started from a terminal: the questions it answers
// without a display, and a plain word with status 1, not Qt's abort, when it
// has no display to open on.

#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using morvalin::testing::ReadWholeFile;
using morvalin::testing::RunShellCommand;
using morvalin::testing::TempDir;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// `environment` goes before the program; neither a display nor a platform
// comes in from the test's own surroundings.
Outcome Start(const std::string& environment, const std::string& args = "") {
  TempDir scratch;
  const std::string out = scratch / "out", err = scratch / "err";
  const int status = RunShellCommand(
      "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE " + environment +
      " '" MORVALIN_WINDOW_PATH "' " + args + " >'" + out + "' 2>'" + err + "'");
  return {status, ReadWholeFile(out), ReadWholeFile(err)};
}

TEST(WindowStart, WithoutADisplaySaysOneIsNeededAndExitsWithOne) {
  const struct {
    const char* what;
    const char* environment;
  } cases[] = {
      {"no display named", ""},
      {"an X display that is not there", "DISPLAY=:65123"},
      {"only a Wayland display, which the X platform cannot use", "WAYLAND_DISPLAY=none-here"},
      {"a platform plugin that does not exist", "QT_QPA_PLATFORM=no-such-platform"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome started = Start(c.environment);
    EXPECT_EQ(started.status, 1) << started.err;
    EXPECT_EQ(started.err.rfind("morvalin: the window needs a display, and ", 0), 0u)
        << started.err;
    EXPECT_EQ(started.err.find("Reinstalling"), std::string::npos) << started.err;
    EXPECT_EQ(started.out, "");
  }
}

TEST(WindowStart, HelpAndVersionAnswerWithoutADisplay) {
  const Outcome version = Start("", "--version");
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "morvalin " MORVALIN_VERSION "\n");
  EXPECT_EQ(version.err, "");

  const Outcome help = Start("", "--help");
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.rfind("Usage: morvalin [--help | --version]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("morvalin-cli"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
}

// scripts/run says so before it sets anything up or builds: the tools it
// would call next are stand-ins here that note being called.
TEST(WindowStart, TheRunScriptSaysADisplayIsNeededBeforeItBuilds) {
  TempDir tools;
  const std::string called = tools / "called";
  for (const char* tool : {"cmake", "sudo", "apt-get", "dpkg-query"}) {
    tools.WriteFile(tool, "#!/bin/sh\necho " + std::string(tool) + " >>'" + called + "'\n");
    ASSERT_EQ(RunShellCommand("chmod +x '" + (tools / tool) + "'"), 0);
  }
  const std::string path = tools.Path() + ":/usr/bin:/bin";
  const std::string out = tools / "out", err = tools / "err";
  const int status =
      RunShellCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM PATH='" + path +
                      "' '" MORVALIN_SOURCE_DIR "/scripts/run' >'" + out + "' 2>'" + err + "'");
  EXPECT_EQ(status, 1);
  EXPECT_NE(ReadWholeFile(err).find("There is no display"), std::string::npos)
      << ReadWholeFile(err);
  EXPECT_EQ(ReadWholeFile(called), "")
      << "nothing is set up or built for a window that cannot open";
}

}  // namespace
