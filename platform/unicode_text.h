// UTF-8 and UTF-16 code points, one routine each way, for every layer that
// turns text from one form into the other.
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
enum class Surrogates { kRefused, kCarried };

// The code point of the UTF-8 sequence at `i`, moving `i` past it. An
// overlong form, a value above U+10FFFF, a cut-off sequence or (unless
// carried) a surrogate gives kIllFormed and moves `i` one byte.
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

}  // namespace morvalin
