/*
 * Builds the parts of a freedesktop.org trash record: the percent-encoded path, the whole info
 * text with its deletion date in local time, and the name a file takes in the trash.
 * TrashNameCandidate turns an attempt count into a name, and keeps each name short enough that
 * adding ".trashinfo" still fits NAME_MAX.
 */
#include "platform/posix/trash_info.h"

#include <climits>
#include <random>

namespace morvalin::posix {

namespace {

constexpr const char* kInfoEnding = ".trashinfo";
constexpr int kNumberedAttempts = 10;

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

// `text` cut to at most `bytes`, not inside a UTF-8 sequence.
std::string CutTo(const std::string& text, size_t bytes) {
  // The loop steps back while the first dropped byte is a UTF-8 continuation byte (10xxxxxx).
  // Cutting "aé" (61 C3 A9) to 2 bytes finds A9 at index 2, so it backs up to 1 and keeps "a".
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string PercentEncodePath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // Every other byte becomes %XY in upper-case hex: a space gives %20, and byte 0xC3 gives %C3.
    if (Unreserved(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string TrashInfoText(const std::string& path, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char date[32] = {};
  // The format yields 19 characters, which fit the 32-byte buffer with its terminator.
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + PercentEncodePath(path) + "\nDeletionDate=" + date + "\n";
}

std::string TrashNameCandidate(const std::string& name, int attempt) {
  // Appended, not "." + number: GCC 12 at -O3 warns of a bogus overlap in
  // the inlined insert at the front.
  std::string mark;
  // Attempts 1 to 9 add ".2" to ".10". From kNumberedAttempts on, the mark is a random 64-bit
  // number from a generator of the calling thread's own.
  if (attempt > 0 && attempt < kNumberedAttempts) {
    mark.append(".").append(std::to_string(attempt + 1));
  } else if (attempt >= kNumberedAttempts) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    mark.append(".").append(std::to_string(random()));
  }
  // A leading full stop belongs to the name, not to an extension.
  const size_t dot = name.find_last_of('.');
  // Requiring dot > 0 keeps ".bashrc" whole, so attempt 1 gives ".bashrc.2". For "report.tar.gz",
  // attempt 1 gives "report.tar.2.gz".
  const bool hasExtension = dot != std::string::npos && dot > 0;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : std::string();
  // Where NAME_MAX is 255, this leaves 245 bytes.
  const size_t room = NAME_MAX - std::char_traits<char>::length(kInfoEnding);
  if (stem.size() + mark.size() + extension.size() <= room) return stem + mark + extension;
  // The stem is cut first, so the mark and extension survive. When those two alone leave no room,
  // the extension is dropped and stem plus mark are cut together.
  if (mark.size() + extension.size() < room) {
    return CutTo(stem, room - mark.size() - extension.size()) + mark + extension;
  }
  return CutTo(stem + mark, room);
}

}  // namespace morvalin::posix
