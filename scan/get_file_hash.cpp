#include "scan/get_file_hash.h"

#include "platform/file_stream.h"
#include "scan/id_hash_message_digest.h"

namespace morvalin {

std::string GetFileHash(const std::string& path) {
  TIdHashMessageDigest5 engine;
  TFileStream file(path);  // shared read lock; EFOpenError when it cannot open
  TIdFileStream stream(file);
  std::string digest = engine.HashStreamAsHex(stream);
  for (char& c : digest) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return digest;
}

}  // namespace morvalin
