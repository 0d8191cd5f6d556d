#include "app/win32/dialogs.h"

#include <commctrl.h>
#include <shlobj.h>
#include <uxtheme.h>

#include <vector>

#include "app/win32/program_icon.h"
#include "commands/texts.h"
#include "platform/wide_text.h"

namespace morvalin::win32app {

namespace {

using win32::Narrow;
using win32::Widen;

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Present only in version 6 of the common controls, which the manifest asks
// for; looked up so that the program still starts where it is missing.
TaskDialogIndirectFunction TaskDialogFunction() {
  const HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  if (controls == nullptr) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFunction>(
      reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
}

// What the chooser knows while it is open: where it starts, and the folder
// selected now (empty while no file-system folder is).
struct ChooserState {
  PIDLIST_ABSOLUTE startItem = nullptr;
  std::wstring startFolder;
  std::wstring selected;
  // While the chooser opens, only the start folder counts as selected: a
  // folder the chooser stopped at on its way there (one it could not list
  // further) was not the user's choice.
  bool opening = false;
};

// Asks the chooser to set its OK by what is selected, after the chooser's
// own check of the selection, which may enable it for a folder it picked
// itself.
constexpr UINT kCheckOk = WM_APP + 7;
constexpr UINT_PTR kChooserSubclassId = 1;

LRESULT CALLBACK OnChooserMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR /*id*/, DWORD_PTR data) {
  const auto& state = *reinterpret_cast<const ChooserState*>(data);
  switch (message) {
    case kCheckOk:
      EnableWindow(GetDlgItem(dialog, IDOK), state.selected.empty() ? FALSE : TRUE);
      return 0;
    case WM_COMMAND:
      // Enter, or a press that came before the check: nothing to return yet.
      if (LOWORD(wParam) == IDOK && state.selected.empty()) return 0;
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(dialog, OnChooserMessage, kChooserSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(dialog, message, wParam, lParam);
}

void ShowSelection(HWND dialog, ChooserState& state, PCIDLIST_ABSOLUTE item) {
  std::vector<wchar_t> path(32768);
  const bool folder = item != nullptr &&
                      SHGetPathFromIDListEx(item, path.data(), static_cast<DWORD>(path.size()),
                                            GPFIDL_DEFAULT) != FALSE &&
                      path[0] != L'\0';
  const bool counts =
      folder && (!state.opening || CompareStringOrdinal(path.data(), -1, state.startFolder.c_str(),
                                                        -1, TRUE) == CSTR_EQUAL);
  state.selected = counts ? path.data() : L"";
  // OK only for a folder the user can see selected; the path label names it.
  SendMessageW(dialog, BFFM_ENABLEOK, 0, counts ? TRUE : FALSE);
  PostMessageW(dialog, kCheckOk, 0, 0);
  SendMessageW(dialog, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(state.selected.c_str()));
}

int CALLBACK OnChooserEvent(HWND dialog, UINT message, LPARAM lParam, LPARAM data) {
  auto& state = *reinterpret_cast<ChooserState*>(data);
  switch (message) {
    case BFFM_INITIALIZED: {
      SetWindowTextW(dialog, Widen(kSelectDirectoryTitle).c_str());
      SetWindowSubclass(dialog, OnChooserMessage, kChooserSubclassId,
                        reinterpret_cast<DWORD_PTR>(&state));
      state.selected.clear();
      state.opening = true;
      SendMessageW(dialog, BFFM_ENABLEOK, 0, FALSE);
      // By item, which opens the tree down to it; by path text where the item
      // was not taken. Either way the selection comes back as a change.
      if (state.startItem != nullptr)
        SendMessageW(dialog, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(state.startItem));
      if (state.selected.empty() && !state.startFolder.empty())
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                     reinterpret_cast<LPARAM>(state.startFolder.c_str()));
      // Keys go to the folder tree, so the user can walk it at once, and the
      // selected folder is in view.
      if (HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr)) {
        if (const HTREEITEM item = TreeView_GetSelection(tree)) TreeView_EnsureVisible(tree, item);
        SetFocus(tree);
      }
      state.opening = false;
      PostMessageW(dialog, kCheckOk, 0, 0);
      break;
    }
    case BFFM_SELCHANGED:
      ShowSelection(dialog, state, reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam));
      break;
    default:
      break;
  }
  return 0;
}

// While it lives, every box this thread brings up carries the program's
// icon instead of the system's stock one, and Esc closes a box whose only
// button is OK, as on Windows (Wine's message box ignores it).
class BoxDecoration {
 public:
  BoxDecoration() : hook_(SetWindowsHookExW(WH_CBT, OnEvent, nullptr, GetCurrentThreadId())) {}
  ~BoxDecoration() {
    if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  }
  BoxDecoration(const BoxDecoration&) = delete;
  BoxDecoration& operator=(const BoxDecoration&) = delete;

 private:
  static constexpr UINT_PTR kSubclassId = 1;

  static LRESULT CALLBACK OnEvent(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
      const HWND box = reinterpret_cast<HWND>(wParam);
      wchar_t name[16] = {};
      GetClassNameW(box, name, 16);
      if (lstrcmpW(name, L"#32770") == 0 && SendMessageW(box, WM_GETICON, ICON_SMALL, 0) == 0) {
        SetProgramIcon(box);
        SetWindowSubclass(box, OnBoxMessage, kSubclassId, 0);
      }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static LRESULT CALLBACK OnBoxMessage(HWND box, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR /*id*/, DWORD_PTR /*data*/) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL &&
        GetDlgItem(box, IDCANCEL) == nullptr) {
      const HWND ok = GetDlgItem(box, IDOK);
      if (ok != nullptr)
        return DefSubclassProc(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                               reinterpret_cast<LPARAM>(ok));
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(box, OnBoxMessage, kSubclassId);
    return DefSubclassProc(box, message, wParam, lParam);
  }

  HHOOK hook_;
};

// The owner a box is modal to: the given window, else the active one. With
// neither, the box is modal to the whole program.
UINT ModalityFor(HWND& owner) {
  if (owner == nullptr) owner = GetActiveWindow();
  return owner == nullptr ? MB_TASKMODAL : MB_APPLMODAL;
}

}  // namespace

std::wstring ChooserStartFolder(const std::string& startFolder) {
  std::wstring folder = Widen(startFolder);
  if (folder.size() < 2 || folder[1] != L':') {
    std::vector<wchar_t> current(MAX_PATH + 1);
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
    folder.assign(current.data(), length < current.size() ? length : 0);
  }
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

bool NoticeUsesTaskDialog() {
  return IsAppThemed() != FALSE && IsThemeActive() != FALSE && TaskDialogFunction() != nullptr;
}

std::optional<std::string> NativeDialogs::ChooseFolder(HWND owner, const std::string& startFolder) {
  ChooserState state;
  state.startFolder = ChooserStartFolder(startFolder);
  state.startItem = ILCreateFromPathW(state.startFolder.c_str());
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  // File-system folders only, and no button to make a new one: only an
  // existing folder can be chosen. The status line shows the selected path.
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON | BIF_STATUSTEXT;
  info.lpfn = OnChooserEvent;
  info.lParam = reinterpret_cast<LPARAM>(&state);
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (state.startItem != nullptr) ILFree(state.startItem);
  if (chosen == nullptr) return std::nullopt;
  std::vector<wchar_t> path(32768);
  const bool ok = SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()),
                                        GPFIDL_DEFAULT) != FALSE;
  CoTaskMemFree(chosen);
  // Only the folder the user saw selected when OK was pressed.
  if (!ok || path[0] == L'\0' || state.selected != path.data()) return std::nullopt;
  std::wstring folder(path.data());
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return Narrow(folder);
}

void NativeDialogs::ShowNotice(HWND owner, const std::string& text) {
  const BoxDecoration decoration;
  const std::wstring title = Widen(kAppTitle);
  const std::wstring body = Widen(text);
  if (NoticeUsesTaskDialog()) {
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = owner != nullptr ? owner : GetActiveWindow();
    // Esc and the close box dismiss it as "OK" does.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = title.c_str();
    config.pszContent = body.c_str();
    config.nDefaultButton = IDOK;
    if (SUCCEEDED(TaskDialogFunction()(&config, nullptr, nullptr, nullptr))) return;
  }
  const UINT modality = ModalityFor(owner);
  MessageBoxW(owner, body.c_str(), title.c_str(), MB_OK | modality);
}

void NativeDialogs::ShowWarning(HWND owner, const std::string& text) {
  const BoxDecoration decoration;
  const UINT modality = ModalityFor(owner);
  MessageBoxW(owner, Widen(text).c_str(), Widen(kAppTitle).c_str(),
              MB_OK | MB_ICONWARNING | modality);
}

void NativeDialogs::ShowError(HWND owner, const std::string& text) {
  const BoxDecoration decoration;
  const UINT modality = ModalityFor(owner);
  MessageBoxW(owner, Widen(text).c_str(), Widen(kAppTitle).c_str(), MB_OK | MB_ICONSTOP | modality);
}

}  // namespace morvalin::win32app
