// UTF-8 and UTF-16, one decoder and one encoder each way, for every layer
// that turns text from one form into the other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvalin {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
// What NextCodePoint gives for a sequence that is not well-formed.
inline constexpr char32_t kIllFormed = 0xFFFFFFFF;

// Strict UTF-8 refuses the surrogate code points; WTF-8 carries them, where
// the text stands for UTF-16 that need not be well-formed (Windows names).
// From UTF-16, a lone surrogate is refused (U+FFFD) or carried (its own
// 3-byte form).
enum class Surrogates { kRefused, kCarried };

// The code point of the UTF-8 sequence at `i`, moving `i` past it. A
// sequence that is not well-formed (overlong, above U+10FFFF, cut off, or a
// surrogate unless carried) gives kIllFormed and moves `i` past its longest
// start that could have begun a well-formed one, at least one byte: so each
// gives one U+FFFD, as ICU and the Unicode standard's practice have it.
char32_t NextCodePoint(std::string_view text, size_t& i, Surrogates surrogates);

// True when every sequence of `bytes` is well-formed strict UTF-8.
bool IsStrictUtf8(std::string_view bytes);

// Appends the UTF-8 form of `c`; a surrogate gets its 3-byte WTF-8 form.
void AppendUtf8(std::string& out, char32_t c);

inline bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
inline bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The code point of a surrogate pair.
inline char32_t FromSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Calls `emit` with each UTF-16 unit of `c`: one, or a surrogate pair.
template <typename Emit>
void ForEachUtf16Unit(char32_t c, Emit&& emit) {
  if (c >= 0x10000) {
    emit(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    emit(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    emit(static_cast<char16_t>(c));
  }
}

// Calls `emit` with each UTF-16 unit of the UTF-8 text `utf8`; each
// sequence that is not well-formed gives one U+FFFD.
template <typename Emit>
void ForEachUtf16UnitOf(std::string_view utf8, Surrogates surrogates, Emit&& emit) {
  for (size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {  // most text, every digest and most paths
      emit(static_cast<char16_t>(byte));
      ++i;
      continue;
    }
    const char32_t c = NextCodePoint(utf8, i, surrogates);
    ForEachUtf16Unit(c == kIllFormed ? kReplacementCharacter : c, emit);
  }
}

// The UTF-8 form of the `count` UTF-16 units that `unitAt(0)` to
// `unitAt(count - 1)` give; a lone surrogate as `surrogates` says.
template <typename UnitAt>
std::string Utf8FromUtf16Units(size_t count, UnitAt&& unitAt, Surrogates surrogates) {
  std::string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const char32_t unit = unitAt(i);
    if (IsHighSurrogate(unit) && i + 1 < count && IsLowSurrogate(unitAt(i + 1))) {
      AppendUtf8(out, FromSurrogates(unit, unitAt(i + 1)));
      ++i;
    } else if (IsSurrogate(unit) && surrogates == Surrogates::kRefused) {
      AppendUtf8(out, kReplacementCharacter);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

// `utf8` as UTF-16 in `out`, reusing its storage.
void Utf8ToUtf16(std::string_view utf8, Surrogates surrogates, std::u16string& out);
std::u16string Utf8ToUtf16(std::string_view utf8, Surrogates surrogates);
std::string Utf16ToUtf8(std::u16string_view utf16, Surrogates surrogates);

}  // namespace morvalin
