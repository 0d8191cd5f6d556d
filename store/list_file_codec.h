// The bytes of a list file and the lines they hold.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvalin {

// The text of a list file as UTF-8. The first bytes choose the encoding:
// EF BB BF UTF-8, FF FE UTF-16 little-endian, FE FF UTF-16 big-endian (each
// mark skipped), anything else the code page. UTF-8 after its mark is decoded
// strictly: one ill-formed sequence and the text is empty.
std::string DecodeListFileText(std::string_view bytes);

// UTF-16 of the given byte order as UTF-8. A last odd byte is dropped; a
// lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

// The lines of `text`. The text ends at its first NUL. CR LF, a lone CR and a
// lone LF each end a line (so LF CR ends a line and then an empty one); a
// break at the very end adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);
// The same lines handed to `line` one by one, without a list of them.
void ForEachLineOf(std::string_view text, const std::function<void(std::string_view)>& line);

// Every line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace morvalin
