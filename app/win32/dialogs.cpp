#include "app/win32/dialogs.h"

#include <commctrl.h>
#include <shlobj.h>
#include <uxtheme.h>

#include <vector>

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

int CALLBACK OnChooserEvent(HWND dialog, UINT message, LPARAM /*lParam*/, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    SetWindowTextW(dialog, Widen(kSelectDirectoryTitle).c_str());
    // By item rather than by path text: the chooser then opens the tree down
    // to it.
    SendMessageW(dialog, BFFM_SETSELECTIONW, FALSE, data);
    // Keys go to the folder tree, so the user can walk it at once.
    if (HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr)) SetFocus(tree);
  }
  return 0;
}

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
  const std::wstring start = ChooserStartFolder(startFolder);
  PIDLIST_ABSOLUTE startItem = ILCreateFromPathW(start.c_str());
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  // File-system folders only, and no button to make a new one: only an
  // existing folder can be chosen.
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON;
  info.lpfn = OnChooserEvent;
  info.lParam = reinterpret_cast<LPARAM>(startItem);
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (startItem != nullptr) ILFree(startItem);
  if (chosen == nullptr) return std::nullopt;
  std::vector<wchar_t> path(32768);
  const bool ok = SHGetPathFromIDListEx(chosen, path.data(), static_cast<DWORD>(path.size()),
                                        GPFIDL_DEFAULT) != FALSE;
  CoTaskMemFree(chosen);
  if (!ok || path[0] == L'\0') return std::nullopt;
  std::wstring folder(path.data());
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return Narrow(folder);
}

void NativeDialogs::ShowNotice(HWND owner, const std::string& text) {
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
  const UINT modality = ModalityFor(owner);
  MessageBoxW(owner, Widen(text).c_str(), Widen(kAppTitle).c_str(),
              MB_OK | MB_ICONWARNING | modality);
}

void NativeDialogs::ShowError(HWND owner, const std::string& text) {
  const UINT modality = ModalityFor(owner);
  MessageBoxW(owner, Widen(text).c_str(), Widen(kAppTitle).c_str(), MB_OK | MB_ICONSTOP | modality);
}

}  // namespace morvalin::win32app
