#include "platform/terminal.h"

#include <windows.h>

#include <array>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/wide_text.h"

namespace morvalin {

namespace {

// What a program writes to a console goes through the console's code page,
// which holds few of the names a tree may have. Written as UTF-16 it is
// shown as it is.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  ConsoleBuffer(const ConsoleBuffer&) = delete;
  ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;
  ~ConsoleBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    if (!WriteOut(false)) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return WriteOut(true) ? 0 : -1; }

 private:
  // Writes what is buffered, but for a character whose bytes are not all
  // there yet unless `all`.
  bool WriteOut(bool all) {
    const size_t count = static_cast<size_t>(pptr() - pbase());
    size_t whole = count;
    if (!all) {
      // Back to the start of the last character, and past it only if its
      // bytes are complete.
      size_t start = count;
      while (start > 0 && (static_cast<unsigned char>(pbase()[start - 1]) & 0xC0) == 0x80 &&
             count - start < 3) {
        --start;
      }
      if (start > 0) {
        const auto lead = static_cast<unsigned char>(pbase()[start - 1]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (count - (start - 1) < length) whole = start - 1;
      }
    }
    bool written = true;
    if (whole > 0) {
      const std::wstring text = win32::Widen(std::string_view(pbase(), whole));
      DWORD done = 0;
      for (size_t at = 0; at < text.size(); at += done) {
        if (!WriteConsoleW(console_, text.data() + at, static_cast<DWORD>(text.size() - at), &done,
                           nullptr) ||
            done == 0) {
          written = false;
          break;
        }
      }
    }
    const std::string rest(pbase() + whole, count - whole);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    for (const char c : rest) {
      *pptr() = c;
      pbump(1);
    }
    return written;
  }

  HANDLE console_;
  std::array<char, 4096> buffer_{};
};

// Makes `stream` write to the console of `which`, if it is one.
void OntoConsole(std::ostream& stream, DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return;
  }
  // The progress line erases what a longer one left with a control
  // sequence, which consoles since Windows 10 take when asked to.
  SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | 0x0004);  // VIRTUAL_TERMINAL_PROCESSING
  stream.flush();
  // Lives as long as the program: the streams are used until its end.
  static ConsoleBuffer* buffers[2] = {};
  ConsoleBuffer*& buffer = buffers[which == STD_OUTPUT_HANDLE ? 0 : 1];
  if (buffer == nullptr) buffer = new ConsoleBuffer(handle);
  stream.rdbuf(buffer);
}

}  // namespace

void PrepareStandardStreams() {
  OntoConsole(std::cout, STD_OUTPUT_HANDLE);
  OntoConsole(std::cerr, STD_ERROR_HANDLE);
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

int StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace morvalin
