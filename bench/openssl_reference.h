// OpenSSL's MD5 over a file read as the program reads it: the reference
// figure of the digest benchmarks.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_stream.h"

namespace morvalin::bench {

// Digests the file at `path` with `context`, in reads of `buffer`'s size.
inline void OpenSslDigestFile(EVP_MD_CTX* context, const std::string& path,
                              std::vector<uint8_t>& buffer, unsigned char (&digest)[EVP_MAX_MD_SIZE]) {
  TFileStream stream(path);
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  for (size_t got; (got = stream.Read(buffer.data(), buffer.size())) > 0;) {
    EVP_DigestUpdate(context, buffer.data(), got);
  }
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
}

}  // namespace morvalin::bench
