// The Windows program's own windows and boxes as the Windows API reads them:
// the folder chooser's start and its OK, the boxes' icon and Esc, the status
// label's repaint, the progress window's lines, bar and icon. Each box is
// shown on this thread, as the program does; a second thread looks at it
// and answers it as a user would.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/win32/Unit1.h"
#include "app/win32/dialogs.h"
#include "app/win32/program_icon.h"
#include "app/win32/progress_window.h"
#include "app/win32/window_font.h"
#include "platform/wide_text.h"
#include "scan/command_monitor.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::TempDir;
using win32::Narrow;
using win32::Widen;

constexpr auto kPatience = std::chrono::seconds(60);

std::string TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return Narrow(text);
}

struct BoxSearch {
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<BoxSearch*>(data);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window) ||
      lstrcmpW(name, L"#32770") != 0 || Widen(TextOf(window)) != search.title)
    return TRUE;
  search.found = window;
  return FALSE;
}

// The visible dialog of this process with the title given, if it is up.
HWND FindBox(const std::string& title) {
  BoxSearch search{Widen(title)};
  EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK AppendStatic(HWND child, LPARAM data) {
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  if (lstrcmpiW(name, L"Static") == 0 && IsWindowVisible(child))
    reinterpret_cast<std::vector<std::string>*>(data)->push_back(TextOf(child));
  return TRUE;
}

std::vector<std::string> StaticTexts(HWND window) {
  std::vector<std::string> texts;
  EnumChildWindows(window, AppendStatic, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// What looks at a box while it is up; it says when it is done.
using Look = std::function<bool(std::chrono::steady_clock::duration sinceShown)>;
Look* currentLook = nullptr;
std::chrono::steady_clock::time_point lookStart;

void CALLBACK OnLookTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  if (currentLook == nullptr) return;
  const auto since = std::chrono::steady_clock::now() - lookStart;
  if ((*currentLook)(since) || since > kPatience) {
    KillTimer(nullptr, timer);
    currentLook = nullptr;
  }
}

// Brings a box up with `show` and, from the box's own message loop on this
// same thread (as a user's input comes), runs `look` every 50 ms until it
// is done; `look` must close the box.
void WhileShown(const std::function<void()>& show, Look look) {
  currentLook = &look;
  lookStart = std::chrono::steady_clock::now();
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, OnLookTimer);
  show();
  if (currentLook != nullptr) KillTimer(nullptr, timer);
  currentLook = nullptr;
}

// The key as the user presses it on the box's focused control, through the
// box's own message loop.
void PressKey(HWND box, UINT key) {
  const HWND focus = GetFocus() != nullptr ? GetFocus() : box;
  PostMessageW(focus, WM_KEYDOWN, key, 1);
  PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
}

class Win32WindowParts : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    com_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  }
  void TearDown() override {
    if (SUCCEEDED(com_)) CoUninitialize();
  }

  // The main window, shown, which owns every box as in the program.
  HWND Owner() {
    if (!form_) {
      folder_.WriteFile("HashList.db", "");
      form_ = std::make_unique<TForm1>(folder_ / "Morvalin.exe", quiet_);
      form_->Show(SW_SHOWNORMAL);
    }
    return form_->Handle;
  }

  // Answers what the main window itself would ask: nothing here.
  struct QuietDialogs final : win32app::Dialogs {
    std::optional<std::string> ChooseFolder(HWND, const std::string&) override {
      return std::nullopt;
    }
    void ShowNotice(HWND, const std::string&) override {}
    void ShowWarning(HWND, const std::string&) override {}
    void ShowError(HWND, const std::string&) override {}
  };

  win32app::NativeDialogs dialogs_;
  QuietDialogs quiet_;

 private:
  HRESULT com_ = E_FAIL;
  TempDir folder_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(Win32WindowParts, EveryBoxCarriesTheProgramsIconAndEscClosesIt) {
  ASSERT_NE(win32app::ProgramIcon(true), nullptr) << "this test carries the program's icon";
  const struct {
    const char* what;
    std::function<void()> show;
  } boxes[] = {
      {"notice", [&] { dialogs_.ShowNotice(Owner(), "Done! HashList.db was created"); }},
      {"warning", [&] { dialogs_.ShowWarning(Owner(), "1 folder was passed over."); }},
      {"error", [&] { dialogs_.ShowError(Owner(), "Cannot open file \"x\". Gone."); }},
  };
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.what);
    HICON small = nullptr, big = nullptr;
    bool found = false, escPressed = false, okNeeded = false;
    std::chrono::steady_clock::duration pressedAt{};
    WhileShown(b.show, [&](std::chrono::steady_clock::duration since) {
      const HWND box = FindBox("Morvalin");
      if (box == nullptr) return false;
      if (!escPressed) {
        found = true;
        small = reinterpret_cast<HICON>(SendMessageW(box, WM_GETICON, ICON_SMALL, 0));
        big = reinterpret_cast<HICON>(SendMessageW(box, WM_GETICON, ICON_BIG, 0));
        PressKey(box, VK_ESCAPE);
        escPressed = true;
        pressedAt = since;
        return false;
      }
      // Still up a while after Esc: closed the other way, and noted.
      if (since - pressedAt < std::chrono::seconds(5)) return false;
      okNeeded = true;
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return true;
    });
    const bool closedByEsc = escPressed && !okNeeded;
    ASSERT_TRUE(found) << "the box never came up";
    EXPECT_EQ(small, win32app::ProgramIcon(true));
    EXPECT_EQ(big, win32app::ProgramIcon(false));
    EXPECT_TRUE(closedByEsc);
  }
}

// What the chooser shows once it is up, and what OK then gives.
struct ChooserLook {
  bool found = false;
  bool okEnabled = false;
  std::vector<std::string> statics;
  bool selectionInView = false;
  std::chrono::steady_clock::duration foundAt{};
};

// Looks once the chooser has had a moment to make its selection, then
// presses OK where it may be pressed, else Cancel.
Look LookAtChooserAndAnswer(ChooserLook& look) {
  return [&look](std::chrono::steady_clock::duration since) {
    const HWND box = FindBox("Select Directory");
    if (box == nullptr) return false;
    if (!look.found) {
      look.found = true;
      look.foundAt = since;
    }
    if (since - look.foundAt < std::chrono::milliseconds(500)) return false;
    const HWND ok = GetDlgItem(box, IDOK);
    look.okEnabled = ok != nullptr && IsWindowEnabled(ok);
    look.statics = StaticTexts(box);
    if (const HWND tree = FindWindowExW(box, nullptr, WC_TREEVIEWW, nullptr)) {
      const HTREEITEM selected = TreeView_GetSelection(tree);
      RECT item{}, client{}, both{};
      GetClientRect(tree, &client);
      look.selectionInView = selected != nullptr &&
                             TreeView_GetItemRect(tree, selected, &item, TRUE) &&
                             IntersectRect(&both, &item, &client);
    }
    if (look.okEnabled) {
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    } else {
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    return true;
  };
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts) {
    if (t == text) return true;
  }
  return false;
}

// The folder this test runs from: under Wine a folder of the Unix tree
// (drive Z:), where a program copied from Linux usually lies.
std::string OwnFolder() {
  wchar_t self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self, length);
  return Narrow(folder.substr(0, folder.rfind(L'\\')));
}

TEST_F(Win32WindowParts, TheChooserOpensAtTheProgramFolderSelectedInViewAndOkGivesIt) {
  TempDir dir;
  dir.MakeDir("sub");
  for (const std::string& folder : {dir.Path(), OwnFolder()}) {
    SCOPED_TRACE(folder);
    ChooserLook look;
    std::optional<std::string> chosen;
    WhileShown([&] { chosen = dialogs_.ChooseFolder(Owner(), folder + "\\"); },
               LookAtChooserAndAnswer(look));
    ASSERT_TRUE(look.found) << "the chooser never came up";
    EXPECT_TRUE(look.okEnabled);
    EXPECT_TRUE(Contains(look.statics, folder))
        << "the path line names the selected folder: " << ::testing::PrintToString(look.statics);
    EXPECT_TRUE(look.selectionInView);
    EXPECT_EQ(chosen, std::optional<std::string>(folder));
  }
}

TEST_F(Win32WindowParts, WithoutAFolderSelectedTheChoosersOkStaysDisabled) {
  TempDir dir;
  ChooserLook look;
  std::optional<std::string> chosen = "not asked";
  WhileShown([&] { chosen = dialogs_.ChooseFolder(Owner(), dir / "gone\\"); },
             LookAtChooserAndAnswer(look));
  ASSERT_TRUE(look.found) << "the chooser never came up";
  EXPECT_FALSE(look.okEnabled) << "no folder was selected; the chooser says: "
                               << ::testing::PrintToString(look.statics);
  EXPECT_EQ(chosen, std::nullopt);
}

// The whole label is repainted when its text grows, not only the part the
// shorter text covered.
TEST_F(Win32WindowParts, TheStatusLabelIsRepaintedWholeWhenItsTextGrows) {
  TempDir dir;
  dir.WriteFile("HashList.db", "");
  TForm1 form(dir / "Morvalin.exe", quiet_);
  form.Show(SW_SHOWNORMAL);
  for (const std::string& text :
       {std::string("Current hash list: "), std::string("Current hash list: 123456 records")}) {
    SCOPED_TRACE(text);
    // Everything painted first.
    UpdateWindow(form.Handle);
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    UpdateWindow(form.Label1);
    ValidateRect(form.Label1, nullptr);

    form.SetStatusText(text);
    RECT client{};
    GetClientRect(form.Label1, &client);
    const HRGN whole = CreateRectRgnIndirect(&client);
    const HRGN pending = CreateRectRgn(0, 0, 0, 0);
    GetUpdateRgn(form.Label1, pending, FALSE);
    const HRGN missed = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(missed, whole, pending, RGN_DIFF), NULLREGION)
        << "part of the label is not repainted";
    DeleteObject(whole);
    DeleteObject(pending);
    DeleteObject(missed);
  }
}

// Called for each family the system lists under the name asked; one is
// enough. A function of its own: the 32-bit system calls it as stdcall,
// which a lambda cannot be.
int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) {
  *reinterpret_cast<bool*>(data) = true;
  return 0;
}

// Whether the system lists a font family of that name now.
bool SystemHasFace(const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  const HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &wanted, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

// The window asks for Tahoma at 8 points, and gets it wherever the system
// has it. Whether a new Wine prefix lists the fonts copied into it yet is
// the prefix's affair, not the program's: the face is compared with what
// the system itself lists at that moment, so the test holds either way.
TEST_F(Win32WindowParts, TheWindowsFaceIsTahoma) {
  const HFONT font = win32app::CreateWindowFont(nullptr);
  LOGFONTW asked{};
  ASSERT_EQ(GetObjectW(font, sizeof asked, &asked), static_cast<int>(sizeof asked));
  EXPECT_EQ(Narrow(asked.lfFaceName), "Tahoma");
  EXPECT_EQ(asked.lfHeight, -MulDiv(8, win32app::ScreenDpi(nullptr), 72));
  const bool listed = SystemHasFace(L"Tahoma");
  const HDC dc = GetDC(nullptr);
  const HGDIOBJ previous = SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  EXPECT_EQ(Narrow(face) == "Tahoma", listed)
      << "face " << Narrow(face) << "; the system " << (listed ? "lists" : "does not list")
      << " Tahoma (under Wine: fonts-wine)";
}

LONG_PTR StyleOf(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE); }

BOOL CALLBACK AppendChild(HWND child, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
  return TRUE;
}

HWND ChildOfClass(HWND window, const wchar_t* className) {
  return FindWindowExW(window, nullptr, className, nullptr);
}

TEST_F(Win32WindowParts, TheProgressWindowCarriesTheIconElidesLongLinesAndRunsABusyBar) {
  TempDir dir;
  dir.WriteFile("HashList.db", "");
  TForm1 form(dir / "Morvalin.exe", quiet_);
  CommandMonitor monitor;
  win32app::ProgressWindow progress(form.Handle, monitor);
  const HWND window = progress.Handle();
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)),
            win32app::ProgramIcon(true));
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0)),
            win32app::ProgramIcon(false));

  // Each line ends in an ellipsis where it is too long, and is tall enough
  // for the face the system found.
  std::vector<HWND> children;
  EnumChildWindows(window, AppendChild, reinterpret_cast<LPARAM>(&children));
  int lines = 0;
  for (const HWND child : children) {
    wchar_t name[16] = {};
    GetClassNameW(child, name, 16);
    if (lstrcmpiW(name, L"Static") != 0) continue;
    ++lines;
    EXPECT_EQ(StyleOf(child) & SS_ELLIPSISMASK, SS_ENDELLIPSIS);
    const HDC dc = GetDC(child);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(child, dc);
    RECT rect{};
    GetClientRect(child, &rect);
    EXPECT_GE(rect.bottom - rect.top, metrics.tmHeight);
  }
  EXPECT_EQ(lines, 3);

  const HWND bar = ChildOfClass(window, PROGRESS_CLASSW);
  ASSERT_NE(bar, nullptr);
  monitor.Start(CommandPhase::Searching);
  monitor.FolderSearched(10);
  progress.Update();
  EXPECT_EQ(StyleOf(bar) & PBS_MARQUEE, PBS_MARQUEE) << "the search cannot tell how far it is";
  monitor.StartDigesting(4, 400);
  monitor.FileDone();
  monitor.BytesRead(100);
  progress.Update();
  EXPECT_EQ(StyleOf(bar) & PBS_MARQUEE, 0) << "digesting knows its share";
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 25);
}

// The design's sizes at `dpi` in a frame drawn at `dpi`, as the system
// suggests them in WM_DPICHANGED.
RECT SuggestedFrame(HWND window, int clientWidth, int clientHeight, int dpi) {
  RECT place{};
  GetWindowRect(window, &place);
  const RECT frame = win32app::FrameAround(
      {0, 0, win32app::ScaledTo(dpi, clientWidth), win32app::ScaledTo(dpi, clientHeight)},
      static_cast<DWORD>(StyleOf(window)),
      static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
  return {place.left, place.top, place.left + frame.right - frame.left,
          place.top + frame.bottom - frame.top};
}

// The client area of `window` with its frame drawn at `dpi`, as Windows
// draws it on a monitor of that DPI. (Wine draws every frame at the
// system's DPI, so its own answer holds only there.)
RECT ClientAt(HWND window, int dpi) {
  RECT place{};
  GetWindowRect(window, &place);
  const RECT frame =
      win32app::FrameAround({0, 0, 0, 0}, static_cast<DWORD>(StyleOf(window)),
                            static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
  return {0, 0, place.right - place.left - (frame.right - frame.left),
          place.bottom - place.top - (frame.bottom - frame.top)};
}

void ChangeDpi(HWND window, int dpi, RECT suggested) {
  SendMessageW(window, win32app::kDpiChangedMessage, MAKEWPARAM(dpi, dpi),
               reinterpret_cast<LPARAM>(&suggested));
}

std::wstring WideTextOf(HWND window) { return Widen(TextOf(window)); }

// `control` lies inside its window's client area, its font is the window's
// face at `dpi`, and its text fits it whole (a button's within its frame).
void ExpectFits(HWND control, int dpi, const char* what) {
  SCOPED_TRACE(what);
  const HWND window = GetParent(control);
  const RECT client = ClientAt(window, dpi);
  RECT place{};
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
  EXPECT_GE(place.left, 0);
  EXPECT_GE(place.top, 0);
  EXPECT_LE(place.right, client.right);
  EXPECT_LE(place.bottom, client.bottom);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW face{};
  ASSERT_NE(GetObjectW(font, sizeof face, &face), 0);
  EXPECT_EQ(face.lfHeight, -MulDiv(8, dpi, 72));
  const std::wstring text = WideTextOf(control);
  const HDC dc = GetDC(control);
  const HGDIOBJ previous = SelectObject(dc, font);
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  wchar_t name[16] = {};
  GetClassNameW(control, name, 16);
  // A button's frame and focus rectangle take about 4 design pixels a side.
  const int frame = lstrcmpiW(name, L"Button") == 0 ? 2 * win32app::ScaledTo(dpi, 4) : 0;
  EXPECT_LE(extent.cx + frame, place.right - place.left) << Narrow(text);
  EXPECT_LE(metrics.tmHeight, place.bottom - place.top) << Narrow(text);
}

// The main window and the progress window laid out at each DPI as a monitor
// of that setting makes them: from the design's 96-dpi sizes, every control
// inside its window and no text clipped.
TEST_F(Win32WindowParts, EveryControlFitsItsWindowAtEveryDpi) {
  TempDir dir;
  dir.WriteFile("HashList.db", "");
  TForm1 form(dir / "Morvalin.exe", quiet_);
  form.SetStatusText("Current hash list: 1234567 records");
  CommandMonitor monitor;
  win32app::ProgressWindow progress(form.Handle, monitor);
  // Started by the test below under a LogPixels setting: laid out at it.
  if (const char* expected = std::getenv("MORVALIN_TEST_DPI")) {
    if (win32app::ScreenDpi(form.Handle) != std::atoi(expected))
      GTEST_SKIP() << "the system has not taken the setting yet (Windows: at the next sign-in)";
  }
  const int startDpi = win32app::ScreenDpi(form.Handle);
  EXPECT_EQ(form.Dpi(), startDpi) << "laid out at the system's setting";
  RECT created{};
  GetClientRect(form.Handle, &created);
  EXPECT_EQ(created.right, win32app::ScaledTo(startDpi, 215));
  EXPECT_EQ(created.bottom, win32app::ScaledTo(startDpi, 137));
  ExpectFits(form.Button3, startDpi, "Button3 as created");
  for (const HWND child : {form.Label1, form.Button1, form.Button2}) {
    ExpectFits(child, startDpi, "a control as created");
  }
  for (const int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(dpi);
    ChangeDpi(form.Handle, dpi, SuggestedFrame(form.Handle, 215, 137, dpi));
    EXPECT_EQ(form.Dpi(), dpi);
    const RECT client = ClientAt(form.Handle, dpi);
    EXPECT_EQ(client.right, win32app::ScaledTo(dpi, 215));
    EXPECT_EQ(client.bottom, win32app::ScaledTo(dpi, 137));
    ExpectFits(form.Label1, dpi, "Label1");
    ExpectFits(form.Button1, dpi, "Button1");
    ExpectFits(form.Button2, dpi, "Button2");
    ExpectFits(form.Button3, dpi, "Button3");
    RECT place{};
    GetWindowRect(form.Button1, &place);
    EXPECT_EQ(place.right - place.left, win32app::ScaledTo(dpi, 199));

    ChangeDpi(progress.Handle(), dpi, SuggestedFrame(progress.Handle(), 320, 100, dpi));
    std::vector<HWND> children;
    EnumChildWindows(progress.Handle(), AppendChild, reinterpret_cast<LPARAM>(&children));
    ASSERT_EQ(children.size(), 5u);
    for (const HWND child : children) {
      if (ChildOfClass(progress.Handle(), PROGRESS_CLASSW) == child) continue;
      ExpectFits(child, dpi, "a line or Cancel of the progress window");
    }
  }
}

// The same at each LogPixels setting of the system, in a process of its own
// started after the setting changed (the tests of this program run alone).
TEST_F(Win32WindowParts, EveryControlFitsItsWindowAtEveryLogPixelsSetting) {
  HKEY desktop = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                            KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &desktop, nullptr),
            ERROR_SUCCESS);
  DWORD before = 0;
  DWORD size = sizeof before;
  const bool had = RegQueryValueExW(desktop, L"LogPixels", nullptr, nullptr,
                                    reinterpret_cast<BYTE*>(&before), &size) == ERROR_SUCCESS;
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  for (const DWORD dpi : {96u, 120u, 144u, 192u}) {
    SCOPED_TRACE(dpi);
    RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                   sizeof dpi);
    SetEnvironmentVariableW(L"MORVALIN_TEST_DPI", std::to_wstring(dpi).c_str());
    std::wstring command =
        L"\"" + std::wstring(self) +
        L"\" --gtest_filter=Win32WindowParts.EveryControlFitsItsWindowAtEveryDpi";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &child));
    WaitForSingleObject(child.hProcess, 120000);
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_EQ(status, 0u) << "the layout at this setting failed (its output is above)";
  }
  SetEnvironmentVariableW(L"MORVALIN_TEST_DPI", nullptr);
  if (had) {
    RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&before),
                   sizeof before);
  } else {
    RegDeleteValueW(desktop, L"LogPixels");
  }
  RegCloseKey(desktop);
}

// Only the focused button looks chosen: after keyboard navigation, a click
// on another button and its cancelled folder choice, as after the start.
TEST_F(Win32WindowParts, OnlyTheFocusedButtonLooksLikeTheDefault) {
  struct CountingDialogs final : win32app::Dialogs {
    int choices = 0;
    std::optional<std::string> ChooseFolder(HWND, const std::string&) override {
      ++choices;
      return std::nullopt;
    }
    void ShowNotice(HWND, const std::string&) override {}
    void ShowWarning(HWND, const std::string&) override {}
    void ShowError(HWND, const std::string&) override {}
  } counting;
  TempDir dir;
  dir.WriteFile("HashList.db", "");
  TForm1 form(dir / "Morvalin.exe", counting);
  form.Show(SW_SHOWNORMAL);
  SetForegroundWindow(form.Handle);
  const auto keyThroughTheLoop = [&](UINT key) {
    // As the program's loop hands it on: through the dialog keys.
    for (const UINT message : {WM_KEYDOWN, WM_KEYUP}) {
      MSG msg{};
      msg.hwnd = GetFocus();
      msg.message = message;
      msg.wParam = key;
      msg.lParam = message == WM_KEYDOWN ? 1 : static_cast<LPARAM>(0xC0000001);
      if (!IsDialogMessageW(form.Handle, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  };
  const auto expectOnlyDefault = [&](HWND focused, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(GetFocus(), focused);
    for (const HWND button : {form.Button1, form.Button2, form.Button3}) {
      const bool looksDefault = (StyleOf(button) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
      EXPECT_EQ(looksDefault, button == focused) << TextOf(button);
    }
  };
  expectOnlyDefault(form.Button1, "at the start");
  keyThroughTheLoop(VK_TAB);
  expectOnlyDefault(form.Button2, "after Tab");
  // A click on Button3, whose folder choice is cancelled.
  SendMessageW(form.Button3, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(form.Button3, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(counting.choices, 1);
  expectOnlyDefault(form.Button3, "after the cancelled choice");
  // Esc is no button's key; Enter presses the focused one.
  keyThroughTheLoop(VK_ESCAPE);
  EXPECT_EQ(counting.choices, 1) << "Esc started a command";
  keyThroughTheLoop(VK_RETURN);
  EXPECT_EQ(counting.choices, 2);
  expectOnlyDefault(form.Button3, "after Enter");
}

// Esc closes the folder chooser also after the user has walked its tree
// with the arrow keys.
TEST_F(Win32WindowParts, EscClosesTheChooserAfterKeyboardNavigation) {
  TempDir dir;
  dir.MakeDir("a");
  dir.MakeDir("b");
  std::optional<std::string> chosen = "not asked";
  bool found = false, escPressed = false, okNeeded = false;
  std::chrono::steady_clock::duration pressedAt{};
  int arrows = 0;
  WhileShown([&] { chosen = dialogs_.ChooseFolder(Owner(), dir.Path() + "\\"); },
             [&](std::chrono::steady_clock::duration since) {
               const HWND box = FindBox("Select Directory");
               if (box == nullptr) return false;
               found = true;
               if (arrows < 3) {
                 // Down, Down, Up in the tree, which has the focus.
                 PressKey(box, arrows == 2 ? VK_UP : VK_DOWN);
                 ++arrows;
                 return false;
               }
               if (!escPressed) {
                 PressKey(box, VK_ESCAPE);
                 escPressed = true;
                 pressedAt = since;
                 return false;
               }
               if (since - pressedAt < std::chrono::seconds(5)) return false;
               okNeeded = true;
               PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
               return true;
             });
  ASSERT_TRUE(found) << "the chooser never came up";
  EXPECT_FALSE(okNeeded) << "Esc did not close the chooser";
  EXPECT_EQ(chosen, std::nullopt);
}

}  // namespace
}  // namespace morvalin
