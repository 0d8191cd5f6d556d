/*
 * Every TIdHash entry point funnels into HashStream, which sets the start and clamps the count
 * before handing both to the engine's DigestFromStream. Byte arrays go through an in-memory
 * stream, texts are encoded first, and each AsHex variant passes the resulting bytes to the
 * engine's DigestToHex.
 */
#include "scan/digest/id_hash.h"

#include <algorithm>

namespace morvalin {

TIdBytes TIdHash::HashStream(TIdStream& AStream) { return HashStream(AStream, -1, -1); }

TIdBytes TIdHash::HashStream(TIdStream& AStream, int64_t AStartPos, int64_t ASize) {
  if (AStartPos >= 0) AStream.SetPosition(AStartPos);
  // A position past the end leaves nothing to digest, not a negative count.
  int64_t count = std::max<int64_t>(AStream.Size() - AStream.Position(), 0);
  // With Size 100 at position 40 the count is 60; an ASize of 10 narrows it to 10, while an ASize
  // of 500 leaves it at 60.
  if (ASize >= 0) count = std::min(ASize, count);
  return DigestFromStream(AStream, count);
}

std::string TIdHash::HashStreamAsHex(TIdStream& AStream) {
  return DigestToHex(HashStream(AStream));
}

std::string TIdHash::HashStreamAsHex(TIdStream& AStream, int64_t AStartPos, int64_t ASize) {
  return DigestToHex(HashStream(AStream, AStartPos, ASize));
}

TIdBytes TIdHash::HashBytes(const TIdBytes& ABytes) {
  TIdBytesStream stream(ABytes);
  return HashStream(stream);
}

std::string TIdHash::HashBytesAsHex(const TIdBytes& ABytes) {
  return DigestToHex(HashBytes(ABytes));
}

TIdBytes TIdHash::HashString(const std::string& AStr, TIdTextEncoding AEncoding) {
  return HashBytes(EncodeText(AStr, AEncoding));
}

std::string TIdHash::HashStringAsHex(const std::string& AStr, TIdTextEncoding AEncoding) {
  return DigestToHex(HashString(AStr, AEncoding));
}

}  // namespace morvalin
