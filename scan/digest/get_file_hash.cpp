/*
 * Digests a file's content with the MD5 engine and turns the engine's upper-case hexadecimal into
 * the lower-case form.
 */
#include "scan/digest/get_file_hash.h"

namespace morvalin {

std::string GetStreamHash(TIdHashMessageDigest5& engine, TIdStream& stream) {
  std::string digest = engine.HashStreamAsHex(stream);
  for (char& c : digest) {
    // Only A to F change; the digits pass as they are.
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return digest;
}

std::string GetFileHash(const std::string& path, Env& env) {
  TIdHashMessageDigest5 engine;
  // A shared read lock; EFOpenError when it cannot open.
  const std::unique_ptr<ReadableFile> file = env.NewReadableFile(path);
  TIdFileStream stream(*file);
  return GetStreamHash(engine, stream);
}

}  // namespace morvalin
