// The digest engine class tree, headed by TIdHash. Each engine digests a
// stream, a byte array or a text, giving bytes or hexadecimal text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/digest/hex_text.h"
#include "scan/digest/id_stream.h"

namespace morvalin {

using TIdBytes = std::vector<uint8_t>;

// How HashString turns text (UTF-8 in a std::string) into bytes.
enum class TIdTextEncoding {
  Utf8,     // the bytes as they are
  Utf16LE,  // UTF-16, little-endian, no byte-order mark; bad UTF-8 becomes U+FFFD
};

class TIdHash {
 public:
  TIdHash() = default;
  virtual ~TIdHash() = default;
  TIdHash(const TIdHash&) = delete;
  TIdHash& operator=(const TIdHash&) = delete;

  static bool IsAvailable() { return true; }

  // From the stream's current position to its end.
  TIdBytes HashStream(TIdStream& AStream);
  // From AStartPos (or the current position when negative), at most ASize
  // bytes (or up to the end when negative).
  TIdBytes HashStream(TIdStream& AStream, int64_t AStartPos, int64_t ASize);
  std::string HashStreamAsHex(TIdStream& AStream);
  std::string HashStreamAsHex(TIdStream& AStream, int64_t AStartPos, int64_t ASize);

  TIdBytes HashBytes(const TIdBytes& ABytes);
  std::string HashBytesAsHex(const TIdBytes& ABytes);

  TIdBytes HashString(const std::string& AStr, TIdTextEncoding AEncoding = TIdTextEncoding::Utf8);
  std::string HashStringAsHex(const std::string& AStr,
                              TIdTextEncoding AEncoding = TIdTextEncoding::Utf8);

  // Hexadecimal text of a digest, upper case.
  virtual std::string DigestToHex(const TIdBytes& AValue) = 0;

 protected:
  // Digest of the next ACount bytes of the stream.
  virtual TIdBytes DigestFromStream(TIdStream& AStream, int64_t ACount) = 0;
};

// `text` encoded as `encoding` asks.
TIdBytes EncodeText(const std::string& text, TIdTextEncoding encoding);

}  // namespace morvalin
