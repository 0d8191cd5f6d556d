// The recycle bin of Windows tests. Under Wine the shell moves files to the
// freedesktop trash below XDG_DATA_HOME, which Wine reads when the shell
// first needs it, so pointing the variable at a fresh temporary folder keeps
// the tests away from the user's real trash. On real Windows there is no
// such switch, and the tests refuse to run rather than fill the user's bin.
#include "support/trash_home.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/wide_text.h"
#include "support/temp_dir.h"

namespace morvalin::testing {

namespace {

// Wine's kernel32 turns a Windows path into the Unix one it stands for; the
// result is allocated on the process heap.
using UnixNameOf = char* (*)(const wchar_t*);

UnixNameOf WineUnixNames() {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<UnixNameOf>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
}

}  // namespace

const std::string& UseTemporaryTrash() {
  static const std::string home = [] {
    const UnixNameOf unixName = WineUnixNames();
    if (unixName == nullptr) {
      std::fputs(
          "These tests move files to the recycle bin; they run only under Wine, whose trash can "
          "be\n"
          "redirected to a temporary folder.\n",
          stderr);
      std::exit(2);
    }
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    std::wstring folder(base, length);
    folder += L"morvalin-trash-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    char* unixFolder = unixName(folder.c_str());
    if (unixFolder == nullptr) std::abort();
    const std::wstring value = win32::Widen(unixFolder);
    HeapFree(GetProcessHeap(), 0, unixFolder);
    SetEnvironmentVariableW(L"XDG_DATA_HOME", value.c_str());
    _wputenv_s(L"XDG_DATA_HOME", value.c_str());
    return win32::Narrow(folder);
  }();
  return home;
}

std::string TrashFolder() { return UseTemporaryTrash() + "\\Trash"; }

}  // namespace morvalin::testing
