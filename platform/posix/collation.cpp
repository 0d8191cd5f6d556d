#include "platform/collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/posix/icu_length.h"
#include "platform/posix/user_locale.h"

namespace morvalin {

namespace {

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// The collator for the user's locale, built once. Secondary strength: case
// is ignored, accents are not.
struct LocaleCollator {
  CollatorPtr collator;
  std::string localeName;

  LocaleCollator() {
    const std::string icuId = posix::IcuLocaleId(posix::UserLocaleName(LC_COLLATE));
    localeName = icuId.empty() ? "root" : icuId;
    UErrorCode status = U_ZERO_ERROR;
    collator.reset(ucol_open(icuId.c_str(), &status));
    if (U_FAILURE(status)) {
      // ICU always has the root collation; an unknown locale falls back to it.
      status = U_ZERO_ERROR;
      collator.reset(ucol_open("", &status));
      localeName = "root";
    }
    ucol_setStrength(collator.get(), UCOL_SECONDARY);
  }
};

const LocaleCollator& TheLocaleCollator() {
  static const LocaleCollator instance;
  return instance;
}

// A collator is not safe to use from two threads at once, so each thread
// works on its own clone, with buffers reused between calls.
struct ThreadCollator {
  CollatorPtr collator;
  std::u16string left;
  std::u16string right;
  std::vector<uint8_t> key;

  ThreadCollator() {
    UErrorCode status = U_ZERO_ERROR;
    collator.reset(ucol_clone(TheLocaleCollator().collator.get(), &status));
    if (U_FAILURE(status) || !collator) throw std::bad_alloc();
  }
};

ThreadCollator& ThisThreadCollator() {
  thread_local ThreadCollator instance;
  return instance;
}

bool IsValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = IcuLength(text.size());
  int32_t i = 0;
  while (i < length) {
    // Eight ASCII bytes at a time: digests and most paths are all ASCII.
    uint64_t word = 0;
    if (length - i >= 8 &&
        (std::memcpy(&word, bytes + i, 8), (word & 0x8080808080808080ULL) == 0)) {
      i += 8;
      continue;
    }
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// UTF-16 with every ill-formed UTF-8 sequence replaced by U+FFFD. One UTF-8
// byte never gives more than one UTF-16 unit, so the size is known up front.
void ToUtf16(std::string_view text, std::u16string& out) {
  const int32_t length = IcuLength(text.size());
  out.resize(static_cast<size_t>(length));
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), length, &written, text.data(), length, 0xFFFD, nullptr, &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(written) : 0);
}

int Sign(UCollationResult result) {
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

}  // namespace

int CompareLines(std::string_view a, std::string_view b) {
  ThreadCollator& local = ThisThreadCollator();
  if (IsValidUtf8(a) && IsValidUtf8(b)) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        ucol_strcollUTF8(local.collator.get(), a.data(), IcuLength(a.size()), b.data(),
                         IcuLength(b.size()), &status);
    if (U_SUCCESS(status)) return Sign(result);
  }
  // The same UTF-16 form CollationKey uses, so keys and comparisons agree on
  // ill-formed text too.
  ToUtf16(a, local.left);
  ToUtf16(b, local.right);
  return Sign(ucol_strcoll(local.collator.get(), local.left.data(),
                           static_cast<int32_t>(local.left.size()), local.right.data(),
                           static_cast<int32_t>(local.right.size())));
}

std::string CollationKey(std::string_view text) {
  ThreadCollator& local = ThisThreadCollator();
  ToUtf16(text, local.left);
  const auto length = static_cast<int32_t>(local.left.size());
  if (local.key.size() < 64) local.key.resize(64);
  int32_t needed = ucol_getSortKey(local.collator.get(), local.left.data(), length,
                                   local.key.data(), static_cast<int32_t>(local.key.size()));
  if (needed > static_cast<int32_t>(local.key.size())) {
    local.key.resize(static_cast<size_t>(needed));
    needed =
        ucol_getSortKey(local.collator.get(), local.left.data(), length, local.key.data(), needed);
  }
  // The key ends in a NUL that carries no order; leave it off.
  const size_t size = needed > 0 ? static_cast<size_t>(needed) - 1 : 0;
  return std::string(reinterpret_cast<const char*>(local.key.data()), size);
}

std::string CollationLocaleName() { return TheLocaleCollator().localeName; }

}  // namespace morvalin
