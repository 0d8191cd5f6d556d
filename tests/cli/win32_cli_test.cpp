// morvalin-cli.exe as a batch file or PowerShell starts it (run under
// Wine): its commands, exit statuses and messages, a name outside the code
// page, Ctrl+C through the console, and two runs on one cache at once.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/code_page.h"
#include "platform/wide_text.h"
#include "support/temp_dir.h"
#include "support/trash_home.h"

namespace morvalin::testing {
namespace {

using win32::Narrow;
using win32::Widen;

// The program beside the tests' build folder, as the build wrote it.
std::wstring CliPath() {
  std::wstring path = Widen(MORVALIN_CLI_PATH);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

std::wstring Quoted(const std::string& argument) { return L"\"" + Widen(argument) + L"\""; }

struct Result {
  DWORD status = 0;
  std::string out;
  std::string err;
};

// Everything a pipe brings until its writer closes it.
std::string Drain(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

HANDLE Pipe(HANDLE& writeEnd) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  EXPECT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  return readEnd;
}

// A run of the program; with `toConsole` its output goes to the console the
// test shares with it, else to pipes.
class Child {
 public:
  Child(const std::wstring& arguments, bool toConsole = false) {
    std::wstring line = L"\"" + CliPath() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE outWrite = nullptr;
    HANDLE errWrite = nullptr;
    if (!toConsole) {
      out_ = Pipe(outWrite);
      err_ = Pipe(errWrite);
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
      startup.hStdOutput = outWrite;
      startup.hStdError = errWrite;
    }
    PROCESS_INFORMATION process{};
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &process) != 0;
    EXPECT_TRUE(started_) << Narrow(line) << ": " << GetLastError();
    if (outWrite != nullptr) CloseHandle(outWrite);
    if (errWrite != nullptr) CloseHandle(errWrite);
    if (started_) {
      process_ = process.hProcess;
      CloseHandle(process.hThread);
    }
    // Read beside the run, so that a full pipe never holds it up.
    if (out_ != nullptr) outReader_ = std::thread([this] { result_.out = Drain(out_); });
    if (err_ != nullptr) errReader_ = std::thread([this] { result_.err = Drain(err_); });
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Wait(); }

  bool Running() const {
    return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
  }
  Result Wait() {
    if (process_ != nullptr) {
      WaitForSingleObject(process_, INFINITE);
      GetExitCodeProcess(process_, &result_.status);
      CloseHandle(process_);
      process_ = nullptr;
    }
    if (outReader_.joinable()) outReader_.join();
    if (errReader_.joinable()) errReader_.join();
    for (HANDLE* pipe : {&out_, &err_}) {
      if (*pipe != nullptr) CloseHandle(*pipe);
      *pipe = nullptr;
    }
    return result_;
  }

 private:
  bool started_ = false;
  HANDLE process_ = nullptr;
  HANDLE out_ = nullptr;
  HANDLE err_ = nullptr;
  std::thread outReader_;
  std::thread errReader_;
  Result result_;
};

Result RunCli(const std::wstring& arguments) { return Child(arguments).Wait(); }

size_t FilesIn(const std::string& folder) {
  WIN32_FIND_DATAW data{};
  const HANDLE search = FindFirstFileW(Widen(folder + "\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return 0;
  size_t count = 0;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++count;
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return count;
}

// "t<i>.dds" (built without operator+, which GCC 12 warns of wrongly here).
std::string Numbered(int i) {
  std::string name = "t";
  name += std::to_string(i);
  name += ".dds";
  return name;
}

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

const std::string kOutside = "\xCE\xA9\xD0\x96";  // "ΩЖ", outside code page 1252

class Win32CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache of these runs, away from the user's.
    SetEnvironmentVariableW(L"LOCALAPPDATA", Widen(cacheHome_.Path()).c_str());
    source_.WriteFile("one.dds", "a");
    source_.WriteFile("Sub\\two.dds", "abc");
  }
  std::wstring DataDir() const { return L" --data-dir " + Quoted(data_.Path()); }
  std::string Report() const { return ReadWholeFile(data_ / "DeleteTextures.txt"); }

  TempDir cacheHome_;
  TempDir data_;
  TempDir source_;
  TempDir tree_;
};

TEST_F(Win32CliTest, CommandsSayWhatTheLinuxProgramSays) {
  tree_.WriteFile("copy.dds", "abc");
  tree_.WriteFile("other.dds", "message digest");
  const Result made = RunCli(L"make-hash-list " + Quoted(source_.Path()) + DataDir());
  EXPECT_EQ(made.status, 0u) << made.err;
  EXPECT_EQ(made.out,
            "Done! HashList.db was created\r\nCurrent hash list: 2 records\r\n"
            "2 textures searched, 2 distinct contents\r\nWritten to " +
                (data_ / "HashList.db") + "\r\n");
  EXPECT_EQ(ReadWholeFile(data_ / "HashList.db"),
            "0cc175b9c0f1b6a831c399e269772661\r\n900150983cd24fb0d6963f7d28e17f72\r\n");

  for (const bool cached : {true, false}) {
    SCOPED_TRACE(cached ? "with the cache" : "--no-cache");
    const Result tested =
        RunCli(L"test-run " + Quoted(tree_.Path()) + DataDir() + (cached ? L"" : L" --no-cache"));
    EXPECT_EQ(tested.status, 0u) << tested.err;
    EXPECT_EQ(tested.out,
              "Done! DeleteTextures.txt was created\r\n2 textures searched, 1 duplicate (3 bytes)"
              "\r\nWritten to " +
                  (data_ / "DeleteTextures.txt") + "\r\n");
    EXPECT_EQ(tested.err, "");
    EXPECT_EQ(Report(), (tree_ / "copy.dds") + "\r\n");
  }
  EXPECT_EQ(FilesIn(cacheHome_ / "Morvalin") > 0, true) << "the cache is kept";

  const Result moved = RunCli(L"move-dups " + Quoted(tree_.Path()) + DataDir());
  EXPECT_EQ(moved.status, 0u) << moved.err;
  EXPECT_EQ(Report(), (tree_ / "copy.dds") + "\r\n");
  EXPECT_EQ(FilesIn(tree_.Path()), 1u) << "other.dds stays";
  EXPECT_EQ(ReadWholeFile(TrashFolder() + "\\files\\copy.dds"), "abc");
}

TEST_F(Win32CliTest, AWrongCallAndAMissingListSayWhy) {
  const Result wrong = RunCli(L"make-list " + Quoted(source_.Path()));
  EXPECT_EQ(wrong.status, 2u);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err.rfind("morvalin-cli: ", 0), 0u) << wrong.err;
  EXPECT_NE(wrong.err.find("Try 'morvalin-cli --help'."), std::string::npos) << wrong.err;

  const Result missing = RunCli(L"test-run " + Quoted(source_.Path()) + DataDir());
  EXPECT_EQ(missing.status, 1u);
  EXPECT_EQ(
      missing.err.rfind("morvalin-cli: Cannot open file \"" + (data_ / "HashList.db") + "\". ", 0),
      0u)
      << missing.err;
  EXPECT_FALSE(FilesIn(data_.Path()) > 0) << "nothing written";
}

// A folder named outside the ANSI code page reaches the program whole, its
// report holds the bytes the commands write, and standard output the name
// in UTF-8.
TEST_F(Win32CliTest, ANameOutsideTheCodePage) {
  const std::string file = tree_.WriteFile(kOutside + "\\" + kOutside + ".dds", "abc");
  const std::string lists = data_.MakeDir(kOutside);
  ASSERT_EQ(
      RunCli(L"make-hash-list " + Quoted(source_.Path()) + L" --data-dir " + Quoted(lists)).status,
      0u);
  const Result tested =
      RunCli(L"test-run " + Quoted(tree_ / kOutside) + L" --data-dir " + Quoted(lists));
  EXPECT_EQ(tested.status, 0u) << tested.err;
  EXPECT_EQ(ReadWholeFile(lists + "\\DeleteTextures.txt"), EncodeToCodePage(file) + "\r\n");
  EXPECT_NE(tested.out.find("Written to " + lists + "\\DeleteTextures.txt"), std::string::npos)
      << tested.out;
}

// The test's own console, which the program shares: what it wrote there,
// and Ctrl+C sent to it.
class Win32ConsoleTest : public Win32CliTest {
 protected:
  void SetUp() override {
    Win32CliTest::SetUp();
    FreeConsole();
    DWORD mode = 0;
    // Wine without a display gives a console that takes nothing.
    if (!AllocConsole() || !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
      GTEST_SKIP() << "no console to be had: " << GetLastError();
    }
    // The test itself goes on after a Ctrl+C. Not by ignoring it: the
    // program would inherit that.
    SetConsoleCtrlHandler(KeepGoing, TRUE);
  }
  void TearDown() override {
    SetConsoleCtrlHandler(KeepGoing, FALSE);
    FreeConsole();
  }
  static BOOL WINAPI KeepGoing(DWORD) { return TRUE; }
  // Everything on the console's screen, line after line.
  static std::wstring Screen() {
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::wstring text;
    if (GetConsoleScreenBufferInfo(console, &info)) {
      text.resize(static_cast<size_t>(info.dwSize.X) * static_cast<size_t>(info.dwSize.Y));
      DWORD read = 0;
      ReadConsoleOutputCharacterW(console, text.data(), static_cast<DWORD>(text.size()), {0, 0},
                                  &read);
      text.resize(read);
    }
    CloseHandle(console);
    return text;
  }
};

TEST_F(Win32ConsoleTest, NamesReachTheConsoleWhole) {
  const std::string lists = data_.MakeDir(kOutside);
  Child made(L"make-hash-list " + Quoted(source_.Path()) + L" --data-dir " + Quoted(lists), true);
  const DWORD status = made.Wait().status;
  const std::wstring screen = Screen();
  EXPECT_EQ(status, 0u) << Narrow(screen);
  EXPECT_NE(screen.find(L"Written to " + Widen(lists) + L"\\HashList.db"), std::wstring::npos)
      << Narrow(screen);
}

// Ctrl+C once the first duplicate is in the bin: the run stops at its next
// file with status 130, and the report lists what had gone. A move to the
// bin under Wine takes far longer than the console's event.
TEST_F(Win32ConsoleTest, CtrlCStopsAndListsWhatHadGone) {
  constexpr int kDuplicates = 1000;
  for (int i = 0; i < kDuplicates; ++i) tree_.WriteFile(Numbered(i), "abc");
  ASSERT_EQ(RunCli(L"make-hash-list " + Quoted(source_.Path()) + DataDir()).status, 0u);
  const std::string trashed = TrashFolder() + "\\files";
  const size_t before = FilesIn(trashed);
  Child mover(L"move-dups " + Quoted(tree_.Path()) + DataDir() + L" --jobs 1", true);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (FilesIn(trashed) == before) {
    ASSERT_TRUE(mover.Running()) << "ended before moving anything";
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "moved nothing in time";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  EXPECT_EQ(mover.Wait().status, 130u);
  const size_t moved = FilesIn(trashed) - before;
  EXPECT_GE(moved, 1u);
  EXPECT_LT(moved, static_cast<size_t>(kDuplicates));
  EXPECT_EQ(Lines(Report()), moved);
}

// Two runs on one cache at once both give what a run without it gives.
TEST_F(Win32CliTest, TwoRunsOnOneCacheAtOnce) {
  for (int i = 0; i < 200; ++i) {
    tree_.WriteFile(Numbered(i), i % 2 == 0 ? "abc" : std::to_string(i));
  }
  ASSERT_EQ(RunCli(L"make-hash-list " + Quoted(source_.Path()) + DataDir()).status, 0u);
  ASSERT_EQ(RunCli(L"test-run " + Quoted(tree_.Path()) + DataDir() + L" --no-cache").status, 0u);
  const std::string uncached = Report();
  ASSERT_EQ(Lines(uncached), 100u);
  TempDir otherData;
  otherData.WriteFile("HashList.db", ReadWholeFile(data_ / "HashList.db"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "cold" : "warm");
    Child one(L"test-run " + Quoted(tree_.Path()) + DataDir());
    Child two(L"test-run " + Quoted(tree_.Path()) + L" --data-dir " + Quoted(otherData.Path()));
    const Result first = one.Wait();
    const Result second = two.Wait();
    EXPECT_EQ(first.status, 0u) << first.err;
    EXPECT_EQ(second.status, 0u) << second.err;
    EXPECT_EQ(Report(), uncached);
    EXPECT_EQ(ReadWholeFile(otherData / "DeleteTextures.txt"), uncached);
  }
}

}  // namespace
}  // namespace morvalin::testing
