#include "scan/digest/get_file_hash.h"

#include "platform/file_stream.h"

namespace morvalin {

std::string GetStreamHash(TIdHashMessageDigest5& engine, TIdStream& stream) {
  std::string digest = engine.HashStreamAsHex(stream);
  for (char& c : digest) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return digest;
}

std::string GetFileHash(const std::string& path) {
  TIdHashMessageDigest5 engine;
  TFileStream file(path);  // shared read lock; EFOpenError when it cannot open
  TIdFileStream stream(file);
  return GetStreamHash(engine, stream);
}

}  // namespace morvalin
