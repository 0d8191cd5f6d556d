// The window program started from a terminal: the questions it answers
// without a display, and a plain word with status 1, not Qt's abort, when it
// has no display to open on.

#include <gtest/gtest.h>

#include <filesystem>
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
    std::string line;  // after "morvalin: the window needs a display, and "
  } cases[] = {
      {"no display named", "", ""},
      {"an X display that is not there", "DISPLAY=:65123",
       "the display \":65123\" (DISPLAY) cannot be opened.\n"},
      {"only a Wayland display, which the X platform cannot use", "WAYLAND_DISPLAY=none-here",
       "the Wayland display \"none-here\" (WAYLAND_DISPLAY) cannot be opened.\n"},
      {"a platform plugin that does not exist", "QT_QPA_PLATFORM=no-such-platform",
       "the window system \"no-such-platform\" cannot be started.\n"},
  };
  const std::string start = "morvalin: the window needs a display, and ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome started = Start(c.environment);
    EXPECT_EQ(started.status, 1) << started.err;
    EXPECT_EQ(started.err.rfind(start, 0), 0u) << started.err;
    // One line, naming the display, in the program's words only.
    if (!c.line.empty()) {
      EXPECT_EQ(started.err, start + c.line);
    }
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

// With a display, scripts/run builds both programs, into the one folder
// where they share their lists; the tools are stand-ins again, and the
// packages count as installed.
TEST(WindowStart, TheRunScriptBuildsBothProgramsIntoOneFolder) {
  TempDir tools;
  const std::string called = tools / "called";
  for (const char* tool : {"cmake", "sudo", "apt-get"}) {
    tools.WriteFile(tool, "#!/bin/sh\necho " + std::string(tool) + " \"$@\" >>'" + called + "'\n");
    ASSERT_EQ(RunShellCommand("chmod +x '" + (tools / tool) + "'"), 0);
  }
  tools.WriteFile("dpkg-query", "#!/bin/sh\nprintf 'install ok installed'\n");
  ASSERT_EQ(RunShellCommand("chmod +x '" + (tools / "dpkg-query") + "'"), 0);
  const std::string path = tools.Path() + ":/usr/bin:/bin";
  RunShellCommand("env -u WAYLAND_DISPLAY DISPLAY=:65123 PATH='" + path +
                  "' '" MORVALIN_SOURCE_DIR "/scripts/run' >/dev/null 2>&1");
  EXPECT_NE(ReadWholeFile(called).find("cmake --build --preset release --target morvalin "
                                       "morvalin-cli\n"),
            std::string::npos)
      << ReadWholeFile(called);

  // This build's programs lie side by side as well.
  const std::string window = MORVALIN_WINDOW_PATH;
  EXPECT_TRUE(std::filesystem::exists(window.substr(0, window.rfind('/')) + "/morvalin-cli"));
}

// scripts/package builds with as many jobs as CMAKE_BUILD_PARALLEL_LEVEL
// says, and one per core without it. Run from a copy of the scripts, with
// the tools as stand-ins, so that no package of this tree is touched.
TEST(WindowStart, ThePackageScriptTakesTheBuildParallelLevel) {
  TempDir copy;
  ASSERT_EQ(RunShellCommand("cp -r '" MORVALIN_SOURCE_DIR "/scripts' '" + copy.Path() + "/'"), 0);
  const std::string called = copy / "called";
  for (const char* tool : {"cmake", "cpack", "sudo", "apt-get"}) {
    copy.WriteFile(std::string("tools/") + tool,
                   "#!/bin/sh\necho " + std::string(tool) + " \"$@\" >>'" + called + "'\n");
  }
  copy.WriteFile("tools/dpkg-query", "#!/bin/sh\nprintf 'install ok installed'\n");
  ASSERT_EQ(RunShellCommand("chmod +x '" + copy.Path() + "'/tools/*"), 0);
  const std::string path = (copy / "tools") + ":/usr/bin:/bin";
  const struct {
    const char* level;
    std::string jobs;
  } cases[] = {{"3", "-j 3"},
               {nullptr, "-j " + std::to_string(std::thread::hardware_concurrency())}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level ? c.level : "unset");
    std::filesystem::remove(called);
    RunShellCommand(std::string("env -u CMAKE_BUILD_PARALLEL_LEVEL ") +
                    (c.level ? std::string("CMAKE_BUILD_PARALLEL_LEVEL=") + c.level + " " : "") +
                    "PATH='" + path + "' '" + copy.Path() + "/scripts/package' >/dev/null 2>&1");
    EXPECT_NE(ReadWholeFile(called).find("cmake --build --preset package " + c.jobs + "\n"),
              std::string::npos)
        << ReadWholeFile(called);
  }
}

}  // namespace
