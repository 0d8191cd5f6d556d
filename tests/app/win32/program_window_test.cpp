// Morvalin.exe started as a user starts it: a copy in a folder of its own,
// with or without a hash list beside it. The window is read from outside
// through the Windows API, as another program would see it, then closed.
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "platform/wide_text.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::TempDir;
using win32::Narrow;
using win32::Widen;

// Generous: under emulation and on a busy machine a start takes seconds.
constexpr auto kPatience = std::chrono::seconds(120);

std::string BuiltProgram() {
  wchar_t self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self, length);
  folder.resize(folder.rfind(L'\\') + 1);
  std::wstring relative = Widen(MORVALIN_PROGRAM_FROM_TEST);
  for (wchar_t& c : relative) {
    if (c == L'/') c = L'\\';
  }
  return Narrow(folder + relative);
}

// For a window of another process this is the text the system keeps for
// it, which SetWindowTextW sets; no message is sent.
std::string TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return Narrow(text);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  const int length = GetClassNameW(window, name, 64);
  return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

// A visible top-level window of the process with the class given.
struct TopLevelSearch {
  DWORD processId;
  const std::wstring& className;
  HWND found;
};

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<TopLevelSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search.processId || !IsWindowVisible(window) || ClassOf(window) != search.className)
    return TRUE;
  search.found = window;
  return FALSE;
}

HWND FindTopLevel(DWORD processId, const std::wstring& className) {
  TopLevelSearch search{processId, className, nullptr};
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK AppendStaticText(HWND child, LPARAM data) {
  if (lstrcmpiW(ClassOf(child).c_str(), L"Static") == 0) {
    std::string& texts = *reinterpret_cast<std::string*>(data);
    const std::string text = TextOf(child);
    if (!text.empty()) texts += (texts.empty() ? "" : "\n") + text;
  }
  return TRUE;
}

// The texts of the window's static controls, joined by line breaks.
std::string StaticTexts(HWND window) {
  std::string texts;
  EnumChildWindows(window, AppendStaticText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

template <class Find>
HWND WaitFor(HANDLE process, Find find) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const HWND window = find()) return window;
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return nullptr;  // ended without one
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return nullptr;
}

// The program, started in its folder; ended by force if a test leaves it
// running.
class Program {
 public:
  explicit Program(const std::string& path) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + Widen(path) + L"\"";
    const std::wstring folder = Widen(path.substr(0, path.rfind('\\')));
    if (!CreateProcessW(Widen(path).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, folder.c_str(), &startup, &info_)) {
      ADD_FAILURE() << "cannot start " << path << ": error " << GetLastError();
    }
  }
  ~Program() {
    if (info_.hProcess == nullptr) return;
    if (WaitForSingleObject(info_.hProcess, 0) != WAIT_OBJECT_0)
      TerminateProcess(info_.hProcess, 99);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return info_.hProcess != nullptr; }
  HANDLE Process() const { return info_.hProcess; }
  DWORD Id() const { return info_.dwProcessId; }

  // The exit status once it has ended, or nothing if it is still running.
  std::optional<DWORD> WaitForExit() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(kPatience).count();
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(ms)) != WAIT_OBJECT_0)
      return std::nullopt;
    DWORD status = 0;
    GetExitCodeProcess(info_.hProcess, &status);
    return status;
  }

 private:
  PROCESS_INFORMATION info_{};
};

struct StartCase {
  const char* name;
  std::optional<std::string> hashList;  // HashList.db beside the program, if any
  bool errorBox;                        // the start reports the missing list first
  const char* status;                   // the status text the window then shows
};

const StartCase kStartCases[] = {
    {"ThreeRecords",
     "0cc175b9c0f1b6a831c399e269772661\r\n900150983cd24fb0d6963f7d28e17f72\r\n"
     "f96b697d7cb7938d525a2f31aaf161d0\r\n",
     false, "Current hash list: 3 records"},
    {"EmptyList", "", false, "Current hash list: 0 records"},
    {"NoListYet", std::nullopt, true, "Current hash list: "},
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class ProgramWindow : public ::testing::TestWithParam<StartCase> {};

std::string StartCaseName(const ::testing::TestParamInfo<StartCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Starts, ProgramWindow, ::testing::ValuesIn(kStartCases), StartCaseName);

TEST_P(ProgramWindow, ShowsTheListsRecordCountAndClosesCleanly) {
  const StartCase& c = GetParam();
  TempDir folder;
  const std::string program = folder / "Morvalin.exe";
  ASSERT_TRUE(CopyFileW(Widen(BuiltProgram()).c_str(), Widen(program).c_str(), TRUE))
      << "cannot copy " << BuiltProgram() << ": error " << GetLastError();
  if (c.hashList) folder.WriteFile("HashList.db", *c.hashList);

  Program running(program);
  ASSERT_TRUE(running.Started());
  if (c.errorBox) {
    const HWND box =
        WaitFor(running.Process(), [&] { return FindTopLevel(running.Id(), L"#32770"); });
    ASSERT_NE(box, nullptr) << "no error box";
    EXPECT_EQ(TextOf(box), "Morvalin");
    const std::string missing = folder / "HashList.db";
    EXPECT_EQ(StaticTexts(box).rfind("Cannot open file \"" + missing + "\". ", 0), 0u)
        << StaticTexts(box);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  const HWND window =
      WaitFor(running.Process(), [&] { return FindTopLevel(running.Id(), L"TForm1"); });
  ASSERT_NE(window, nullptr) << "no main window";
  EXPECT_EQ(TextOf(window), "Morvalin");
  EXPECT_EQ(StaticTexts(window), c.status);

  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(running.WaitForExit(), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace morvalin
