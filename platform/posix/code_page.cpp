#include "platform/code_page.h"

#include <langinfo.h>
#include <locale.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>

#include "platform/posix/code_page_converter.h"
#include "platform/posix/icu_length.h"
#include "platform/posix/user_locale.h"
#include "platform/unicode_text.h"

namespace morvalin {

namespace posix {

namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// A converter for one call: ICU converters keep state and must not be shared
// between threads.
ConverterPtr OpenConverter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr converter(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

// The character set of the user's LC_CTYPE locale. The C/POSIX locale, and a
// locale the system does not have (setlocale would fall back to C), count as
// UTF-8.
std::string LocaleCharset() {
  const std::string name = UserLocaleName(LC_CTYPE);
  if (IsPortableLocale(name)) return "UTF-8";
  const locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), locale_t{});
  if (locale == locale_t{}) return "UTF-8";
  std::string charset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return charset.empty() ? "UTF-8" : charset;
}

}  // namespace

CodePageConverter::CodePageConverter(std::string charset) : name_(std::move(charset)) {
  utf8_ = ucnv_compareNames(name_.c_str(), "UTF-8") == 0 || OpenConverter(name_) == nullptr;
  if (utf8_) name_ = "UTF-8";
}

std::string CodePageConverter::Encode(std::string_view utf8) const {
  if (utf8_ || utf8.empty()) return std::string(utf8);
  const ConverterPtr converter = OpenConverter(name_);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFallback(converter.get(), true);
  ucnv_setSubstString(converter.get(), u"?", 1, &status);
  status = U_ZERO_ERROR;  // keep the set's own substitute if "?" has no byte
  const std::u16string utf16 = Utf8ToUtf16(utf8, Surrogates::kRefused);
  std::string out(static_cast<size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(
                      utf16.size(), ucnv_getMaxCharSize(converter.get()))),
                  '\0');
  const int32_t written = ucnv_fromUChars(converter.get(), out.data(), IcuLength(out.size()),
                                          utf16.data(), IcuLength(utf16.size()), &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(written) : 0);
  return out;
}

std::string CodePageConverter::Decode(std::string_view bytes) const {
  if (utf8_ || bytes.empty()) return std::string(bytes);
  const ConverterPtr converter = OpenConverter(name_);
  UErrorCode status = U_ZERO_ERROR;
  // Preflight: some sets give a surrogate pair for a single character.
  int32_t needed =
      ucnv_toUChars(converter.get(), nullptr, 0, bytes.data(), IcuLength(bytes.size()), &status);
  status = U_ZERO_ERROR;
  std::u16string utf16(static_cast<size_t>(needed) + 1, u'\0');
  needed = ucnv_toUChars(converter.get(), utf16.data(), IcuLength(utf16.size()), bytes.data(),
                         IcuLength(bytes.size()), &status);
  utf16.resize(U_SUCCESS(status) ? static_cast<size_t>(needed) : 0);
  return Utf16ToUtf8(utf16, Surrogates::kRefused);
}

}  // namespace posix

namespace {

const posix::CodePageConverter& TheCodePage() {
  static const posix::CodePageConverter instance(posix::LocaleCharset());
  return instance;
}

}  // namespace

bool CodePageIsUtf8() { return TheCodePage().IsUtf8(); }

std::string EncodeToCodePage(std::string_view utf8) { return TheCodePage().Encode(utf8); }

std::string EncodeListFileText(std::string_view text) { return std::string(text); }

std::string DecodeFromCodePage(std::string_view bytes) { return TheCodePage().Decode(bytes); }

std::string CodePageName() { return TheCodePage().Name(); }

}  // namespace morvalin
