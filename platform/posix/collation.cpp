#include "platform/collation.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/posix/icu_length.h"
#include "platform/posix/user_locale.h"
#include "platform/unicode_text.h"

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

int Sign(UCollationResult result) {
  return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

}  // namespace

int CompareLines(std::string_view a, std::string_view b) {
  ThreadCollator& local = ThisThreadCollator();
  if (IsStrictUtf8(a) && IsStrictUtf8(b)) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        ucol_strcollUTF8(local.collator.get(), a.data(), IcuLength(a.size()), b.data(),
                         IcuLength(b.size()), &status);
    if (U_SUCCESS(status)) return Sign(result);
  }
  // The same UTF-16 form CollationKey uses, so keys and comparisons agree on
  // ill-formed text too.
  Utf8ToUtf16(a, Surrogates::kRefused, local.left);
  Utf8ToUtf16(b, Surrogates::kRefused, local.right);
  return Sign(ucol_strcoll(local.collator.get(), local.left.data(),
                           static_cast<int32_t>(local.left.size()), local.right.data(),
                           static_cast<int32_t>(local.right.size())));
}

std::string CollationKey(std::string_view text) {
  ThreadCollator& local = ThisThreadCollator();
  // Every ill-formed sequence as U+FFFD, one for each.
  Utf8ToUtf16(text, Surrogates::kRefused, local.left);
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
