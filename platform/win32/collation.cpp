/*
 * Orders lines by the user's default locale with case ignored, either by comparing two lines
 * directly or by making a sort key whose bytes compare in the same order. Text is widened into
 * per-thread buffers that are reused between calls, so a call allocates only when a text outgrows
 * them.
 */
#include "platform/collation.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/wide_text.h"
#include "platform/win32/api_length.h"

namespace morvalin {

namespace {

// Each thread converts into its own buffers, reused from call to call.
struct ThreadBuffers {
  std::wstring left;
  std::wstring right;
  std::vector<BYTE> key;
};

ThreadBuffers& Buffers() {
  // Being per thread, the buffers need no lock and last until their thread ends.
  thread_local ThreadBuffers buffers;
  return buffers;
}

}  // namespace

// The result is negative, zero or positive as `a` sorts before, equal to or after `b`.
int CompareLines(std::string_view a, std::string_view b) {
  ThreadBuffers& local = Buffers();
  win32::WidenInto(a, local.left);
  win32::WidenInto(b, local.right);
  const int result = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, local.left.data(),
                                    win32::ApiLength(local.left.size()), local.right.data(),
                                    win32::ApiLength(local.right.size()));
  // CSTR_LESS_THAN 1, CSTR_EQUAL 2, CSTR_GREATER_THAN 3; 0 only on bad
  // arguments, which these are not.
  return result == 0 ? 0 : result - CSTR_EQUAL;
}

std::string CollationKey(std::string_view text) {
  ThreadBuffers& local = Buffers();
  win32::WidenInto(text, local.left);
  // An empty text gives an empty key without asking the system.
  if (local.left.empty()) return {};
  const int length = win32::ApiLength(local.left.size());
  const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
  // The buffer starts at 64 bytes and keeps its largest size across calls, so short lines need
  // only one call.
  if (local.key.size() < 64) local.key.resize(64);
  int size =
      LCMapStringW(LOCALE_USER_DEFAULT, flags, local.left.data(), length,
                   reinterpret_cast<LPWSTR>(local.key.data()), static_cast<int>(local.key.size()));
  // 0 means the buffer was too small; asking with no buffer gives the size needed in bytes, NUL
  // included, and the key is then made into a buffer of that size.
  if (size == 0) {
    size = LCMapStringW(LOCALE_USER_DEFAULT, flags, local.left.data(), length, nullptr, 0);
    local.key.resize(static_cast<size_t>(size));
    size = LCMapStringW(LOCALE_USER_DEFAULT, flags, local.left.data(), length,
                        reinterpret_cast<LPWSTR>(local.key.data()), size);
  }
  // The key ends in a NUL byte that carries no order; leave it off.
  const size_t used = size > 0 ? static_cast<size_t>(size) - 1 : 0;
  return std::string(reinterpret_cast<const char*>(local.key.data()), used);
}

std::string CollationLocaleName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  // The length counts the terminating NUL, so 1 or less means no name; "en-US" returns 6 and keeps
  // five characters.
  const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  return length > 1 ? win32::Narrow(std::wstring_view(name, static_cast<size_t>(length) - 1))
                    : "user default";
}

}  // namespace morvalin
